/*
 * Runs the SQLite layer against real database files and checks both what it returns and how it
 * fails. A fixture object is built for each test, and the connections a test opens through it
 * share one file, so two of them compete for the same locks and see each other's committed rows.
 * Failures are unwrapped from AppError into DatabaseFailure, then compared by SQLite result code
 * and sometimes by message. Steps that later lines depend on use ASSERT, which ends the test
 * there; independent checks use EXPECT.
 */
#include "core/sqlite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <thread>

#include "support/temp_folder.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using velmora::testing::TempFolder;

// A wrong kind is recorded by EXPECT, which does not stop the test, so the null check is what
// keeps a payload of another type from being dereferenced. The failure is returned as a copy
// because callers pass errors of temporary results, such as `row.get<std::string>(1).error()`.
DatabaseFailure database_failure(const AppError& error) {
  EXPECT_EQ(error.kind(), AppError::Kind::Database);
  const auto* failure = std::get_if<DatabaseFailure>(&error.payload());
  return failure != nullptr ? *failure : DatabaseFailure{};
}

class SqliteTest : public ::testing::Test {
 protected:
  std::string path() const { return (folder_.path() / "test.db").string(); }

  // Repeated calls in one test give separate connections to the same file; the first creates it.
  // The connection is moved out because Database owns its handle through a unique_ptr and cannot
  // be copied.
  Database open(DatabaseOptions options = {}) {
    auto database = Database::open(path(), options);
    EXPECT_TRUE(database.has_value()) << app_error_text(database.error());
    return std::move(*database);
  }

  // The outer value() unwraps the Result and the inner one the optional, which is filled even for
  // an empty table because count(*) yields one row. The test must have created `items` first.
  std::int64_t count_rows(Database& database) {
    return database.query_optional<std::int64_t>("SELECT count(*) FROM items").value().value();
  }

  // Belongs to the fixture, so it outlives the connections, which are locals of the test bodies.
  TempFolder folder_;
};

TEST_F(SqliteTest, NumberedParametersBindEveryKindAndReadBackStrictly) {
  Database db = open();
  // Columns without a declared type have no affinity, so SQLite keeps each value in the class it
  // was bound with. A TEXT column would turn the bound integers into text and spoil the class
  // checks below.
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t (text_a, int_b, real_c, null_d, text_e, int_f);").has_value());
  // The length is given because a std::string built from the bare literal would stop at the NUL
  // and hold only "a".
  const std::string with_nul("a\0b", 3);
  // ?1 is used twice and the numbers are out of order, as the table's queries do.
  auto inserted = db.execute("INSERT INTO t VALUES (?2, ?3, ?4, ?5, ?1, ?3)", std::optional<std::string>("e"), with_nul,
                             std::numeric_limits<std::int64_t>::min(), 2.5, std::optional<int>());
  // The arguments fill ?1 = "e", ?2 = with_nul, ?3 = the smallest integer, ?4 = 2.5 and ?5 = NULL,
  // so the columns hold with_nul, the integer, 2.5, NULL, "e" and the integer again.
  ASSERT_TRUE(inserted.has_value()) << app_error_text(inserted.error());
  EXPECT_EQ(db.changes(), 1);

  Statement select = db.prepare("SELECT * FROM t").value();
  ASSERT_TRUE(select.step().value());
  const Row row = select.row();
  EXPECT_EQ(row.column_count(), 6);
  EXPECT_EQ(row.get<std::string>(0).value(), with_nul);
  EXPECT_EQ(row.get<std::int64_t>(1).value(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(row.get<double>(2).value(), 2.5);
  // Comparing exactly is sound here: the smallest std::int64_t is -2^63, a power of two that a
  // double holds without rounding.
  EXPECT_EQ(row.get<double>(1).value(), static_cast<double>(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(row.get<std::optional<std::string>>(3).value(), std::nullopt);
  EXPECT_EQ(row.get<std::optional<std::string>>(4).value(), "e");
  EXPECT_EQ(row.get<std::optional<std::int64_t>>(5).value(), std::numeric_limits<std::int64_t>::min());

  // No silent conversions: a wrong storage class or a NULL where a value is required is an error.
  auto failure_code = [](const auto& read) { return read.has_value() ? SQLITE_OK : database_failure(read.error()).code; };
  EXPECT_EQ(failure_code(row.get<std::int64_t>(0)), SQLITE_MISMATCH);
  EXPECT_EQ(failure_code(row.get<std::string>(1)), SQLITE_MISMATCH);
  // Widening goes one way only: an INTEGER may be read as double, but the REAL 2.5 is not cut down
  // to 2.
  EXPECT_EQ(failure_code(row.get<std::int64_t>(2)), SQLITE_MISMATCH);
  EXPECT_EQ(failure_code(row.get<std::string>(3)), SQLITE_MISMATCH);
  // An optional excuses NULL, not another storage class, so the INTEGER in column 1 still fails.
  EXPECT_EQ(failure_code(row.get<std::optional<std::string>>(1)), SQLITE_MISMATCH);
  // Columns count from 0, unlike parameters, so 6 is one past the last of the six.
  EXPECT_EQ(failure_code(row.get<std::string>(6)), SQLITE_RANGE);
  EXPECT_THAT(database_failure(row.get<std::string>(1).error()).message, HasSubstr("int_b"));
  // Kept last, because stepping ends the validity of `row`.
  EXPECT_FALSE(select.step().value());
}

TEST_F(SqliteTest, ParameterErrorsAreRefused) {
  Database db = open();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t (v)").has_value());
  // 2^64 - 1 does not fit std::int64_t, so the integral overload of bind refuses it. A plain cast
  // would have stored -1.
  auto too_large = db.execute("INSERT INTO t VALUES (?1)", std::numeric_limits<std::uint64_t>::max());
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(database_failure(too_large.error()).code, SQLITE_RANGE);

  // The value 1 binds to ?1, then 2 finds no ?2 in the SQL. The failure leaves query() before
  // execute() reaches run(), so the half-bound statement inserts nothing, as the count below
  // confirms.
  auto too_many = db.execute("INSERT INTO t VALUES (?1)", 1, 2);
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(database_failure(too_many.error()).code, SQLITE_RANGE);
  EXPECT_EQ(db.query_optional<std::int64_t>("SELECT count(*) FROM t").value(), 0);
}

TEST_F(SqliteTest, QueryHelpersReturnNothingForNoRowAndStopAtTheFirstFailure) {
  Database db = open();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE items (id INTEGER PRIMARY KEY, json);"
                               "INSERT INTO items VALUES (1, '{}'), (2, 42), (3, '[]');")
                  .has_value());
  EXPECT_EQ(db.query_optional<std::string>("SELECT json FROM items WHERE id = ?1", 9).value(), std::nullopt);
  EXPECT_EQ(db.query_optional<std::string>("SELECT json FROM items WHERE id = ?1", 3).value(), "[]");

  std::vector<std::string> seen;
  // ORDER BY fixes the walk: row 1 is text, row 2 holds the INTEGER 42 that cannot be read as a
  // string, and row 3 would be readable if the walk went on.
  Statement statement = db.query("SELECT json FROM items ORDER BY id").value();
  Status walked = statement.for_each_row([&](const Row& row) -> Status {
    seen.push_back(VL_TRY(row.get<std::string>(0)));
    return {};
  });
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(database_failure(walked.error()).code, SQLITE_MISMATCH);
  EXPECT_EQ(seen, std::vector<std::string>{"{}"});
}

TEST_F(SqliteTest, PrepareTakesExactlyOneStatement) {
  Database db = open();
  EXPECT_TRUE(db.prepare("SELECT 1; -- a note").has_value());
  EXPECT_TRUE(db.prepare("SELECT 1;   ").has_value());
  // SQLite itself reports success for text that is only a comment and hands back no statement, so
  // the SQLITE_MISUSE comes from this layer.
  for (std::string_view sql : {"SELECT 1; SELECT 2", "", "  -- only a note"}) {
    auto prepared = db.prepare(sql);
    ASSERT_FALSE(prepared.has_value()) << sql;
    EXPECT_EQ(database_failure(prepared.error()).code, SQLITE_MISUSE) << sql;
  }
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  Database db = open();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE items (id INTEGER PRIMARY KEY)").has_value());

  // The second insert returns early through VL_TRY_STATUS, so commit() is not reached and the
  // destructor of `transaction` rolls back as the lambda exits, taking the first insert with it.
  auto write_and_fail = [&]() -> Status {
    Transaction transaction = VL_TRY(Transaction::begin(db));
    VL_TRY_STATUS(db.execute("INSERT INTO items VALUES (?1)", 1));
    VL_TRY_STATUS(db.execute("INSERT INTO items VALUES (?1)", 1));  // duplicate key: the whole write is undone
    return transaction.commit();
  };
  ASSERT_FALSE(write_and_fail().has_value());
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(count_rows(db), 0);

  {
    Transaction transaction = Transaction::begin(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO items VALUES (?1)", 2).has_value());
    ASSERT_TRUE(transaction.commit().has_value());
    EXPECT_FALSE(transaction.commit().has_value());  // a second commit is a mistake, not a no-op
  }
  // A separate connection sees only committed data, so finding the row with id 2 here shows that
  // it reached the file.
  Database other = open();
  EXPECT_EQ(count_rows(other), 1);
}

TEST_F(SqliteTest, WriterWaitsForTheBusyTimeOutThenFailsWithBusy) {
  Database holder = open();
  ASSERT_TRUE(holder.execute_batch("CREATE TABLE items (id INTEGER PRIMARY KEY)").has_value());
  // A short wait keeps the refused attempt quick; the default would hold the test up for five
  // seconds.
  Database waiter = open({.busy_timeout = std::chrono::milliseconds(50)});

  auto held = Transaction::begin(holder);
  ASSERT_TRUE(held.has_value());
  auto refused = Transaction::begin(waiter);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(database_failure(refused.error()).code, SQLITE_BUSY);
  EXPECT_THAT(database_failure(refused.error()).message, HasSubstr("locked"));

  // With the default wait, a lock released while waiting is taken.
  Database patient = open();
  // The thread commits through `holder` while this one waits on `patient`. No connection is used
  // by two threads at once, as handles opened without SQLite's mutex require.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(held->commit().has_value());
  });
  auto taken = Transaction::begin(patient);
  // Joined before the check, since destroying a std::thread that is still joinable terminates the
  // program.
  release.join();
  EXPECT_TRUE(taken.has_value());
}

TEST_F(SqliteTest, FailuresCarryExtendedCodesAndSqliteMessages) {
  Database db = open();
  // SQLite does not enforce foreign keys on a connection by default; without this call the child
  // with the missing parent 7 would be inserted.
  ASSERT_TRUE(db.enable_wal_and_foreign_keys().has_value());
  ASSERT_TRUE(db.execute_batch("CREATE TABLE parents (id INTEGER PRIMARY KEY);"
                               "CREATE TABLE children (id TEXT PRIMARY KEY NOT NULL, "
                               "  parent INTEGER REFERENCES parents(id));"
                               "INSERT INTO parents VALUES (1); INSERT INTO children VALUES ('a', 1);")
                  .has_value());
  struct Case {
    std::string_view sql;
    int code;
    std::string_view message;
  };
  // An extended code keeps the primary one in its low byte: SQLITE_CONSTRAINT_PRIMARYKEY is 1555 =
  // 6 * 256 + 19, where 19 is SQLITE_CONSTRAINT. The unknown table already fails in prepare, the
  // others when the statement steps; execute() reports both the same way.
  for (const Case& c : {Case{"INSERT INTO children VALUES ('a', 1)", SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: children.id"},
                        Case{"INSERT INTO children VALUES (NULL, 1)", SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed"},
                        Case{"INSERT INTO children VALUES ('b', 7)", SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed"},
                        Case{"INSERT INTO nowhere VALUES (1)", SQLITE_ERROR, "no such table: nowhere"}}) {
    auto failed = db.execute(c.sql);
    ASSERT_FALSE(failed.has_value()) << c.sql;
    const DatabaseFailure failure = database_failure(failed.error());
    EXPECT_EQ(failure.code, c.code) << c.sql;
    EXPECT_THAT(failure.message, HasSubstr(std::string(c.message)));
    EXPECT_EQ(app_error_text(failed.error()), "数据库错误：" + failure.message);
  }
  EXPECT_EQ(db.query_optional<std::string>("PRAGMA journal_mode").value(), "wal");
}

TEST_F(SqliteTest, ReadOnlyOpeningsNeverWrite) {
  {
    // The inner scope closes the writing connection before the read-only ones open the file.
    Database db = open();
    ASSERT_TRUE(db.execute_batch("CREATE TABLE items (id INTEGER PRIMARY KEY); INSERT INTO items VALUES (1);").has_value());
  }
  auto by_function = Database::open_read_only(path());
  // open() asks for read and write access, and the mode=ro in the URI narrows that to reading.
  auto by_uri = Database::open("file:" + path() + "?mode=ro");
  for (auto* opened : {&by_function, &by_uri}) {
    ASSERT_TRUE(opened->has_value()) << app_error_text(opened->error());
    EXPECT_EQ(count_rows(**opened), 1);
    auto write = (*opened)->execute("INSERT INTO items VALUES (2)");
    ASSERT_FALSE(write.has_value());
    // The mask drops the extended part, so any variant of the read-only error passes: 776 = 3 *
    // 256 + 8 becomes 8, which is SQLITE_READONLY.
    EXPECT_EQ(database_failure(write.error()).code & 0xff, SQLITE_READONLY);
  }

  auto missing = Database::open_read_only((folder_.path() / "missing.db").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(database_failure(missing.error()).code & 0xff, SQLITE_CANTOPEN);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "missing.db"));
}

}  // namespace
}  // namespace velmora
