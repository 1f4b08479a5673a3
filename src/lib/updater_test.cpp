// The updater against a loopback feed, with packages made by tar and keys and signatures made by minisign at
// test time.
#include "lib/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/fs.h"
#include "lib/update_package.h"
#include "lib/update_signature.h"
#include "support/loopback_http_server.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::TempFolder;

enum class Algorithm { Prehashed, Legacy };

struct SigningKey {
  std::string public_key;  // the base64 line, as the build setting holds it
  fs::path secret_file;
};

// ASSERT_EQ leaves just this function: a failed command fails the test, but the caller carries on.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Gives each test a real tar package and key pair in a temporary folder, and a loopback server
// that plays both feed and download host. A test calls offer() to choose what is served, then
// checks and installs through updater(). The handler reads signature_, feed_version_ and
// served_package_ when a request comes in, so a later offer() or a damaged body takes effect
// without a new handler.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = make_key("release");
    fs::create_directories(folder_.path() / "package/share");
    // The program is a small script whose exact text is compared after the install.
    write_file_atomically(folder_.path() / "package/velmora", "#!/bin/sh\necho 0.5.15\n").value();
    fs::permissions(folder_.path() / "package/velmora", fs::perms(0755));
    // Incompressible bytes, so the download arrives in several pieces.
    run("head -c 1500000 /dev/urandom > '" + (folder_.path() / "package/share/data.bin").string() + "'");
    // Packing "." from inside the folder makes the entries relative, such as ./velmora, with no
    // temporary path in them.
    run("tar --format=ustar -C '" + (folder_.path() / "package").string() + "' -czf '" + package_path().string() +
        "' .");
    package_ = read_file(package_path()).value();
    server_.set_handler([this](const RecordedRequest& request) { return answer(request); });
  }

  SigningKey make_key(const std::string& name) {
    const fs::path pub = folder_.path() / (name + ".pub");
    const fs::path sec = folder_.path() / (name + ".sec");
    // -W makes a key without a password, so nothing prompts during the test.
    run("minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "' > /dev/null");
    const std::string text = read_file(pub).value();
    // Cuts out the second line: in "a\nKEY\n" the newlines sit at 1 and 5, so it takes 5 - 1 - 1 =
    // 3 characters starting at 2.
    return {text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n') - 1), sec};
  }

  // The four lines of a minisign signature of the package.
  std::string sign(const SigningKey& key, const std::string& comment, Algorithm algorithm = Algorithm::Prehashed) {
    const fs::path signature = folder_.path() / "package.sig";
    // Pre-hashed is minisign's default and -l asks for the legacy form. The comment passes through
    // the shell in single quotes, so it must not contain one; a tab goes through unchanged.
    run(std::string("minisign -S ") + (algorithm == Algorithm::Legacy ? "-l " : "") + "-s '" +
        key.secret_file.string() + "' -m '" + package_path().string() + "' -x '" + signature.string() + "' -t '" +
        comment + "' > /dev/null");
    return read_file(signature).value();
  }

  fs::path package_path() const { return folder_.path() / "velmora-0.5.15-linux-x86_64.tar.gz"; }
  fs::path install_root() const { return folder_.path() / "install"; }

  ScriptedResponse answer(const RecordedRequest& request) {
    if (request.path() == "/package.tar.gz") return {200, {}, served_package_};
    // Matches one exact path, so a feed template filled in wrongly ends in the 404 below.
    if (request.path() == "/feed/linux/x86_64/0.5.14") {
      Json feed = {{"version", feed_version_},
                   {"notes", "新功能"},
                   {"platforms", {{"linux-x86_64", {{"url", server_.url("/package.tar.gz")}, {"signature", base64(signature_)}}}}}};
      return {200, {{"Content-Type", "application/json"}}, write_json(feed)};
    }
    return {404};
  }

  // Updater holds a mutex and cannot be moved, so returning a temporary builds it directly in the
  // caller's variable. The settle bound is far longer than a test should take, so a wait that ends
  // soon ends because the work did.
  Updater updater(std::string public_key) {
    return Updater(
        UpdaterSettings{
            .feed_template = server_.url("/feed/{{target}}/{{arch}}/{{current_version}}"),
            .public_key = std::move(public_key),
            .current_version = "0.5.14",
            .platform_base_url = "https://platform.example",
            .install_root = install_root(),
            .settle_bound = 10min,
        },
        http_, work_);
  }

  // Restores the untouched package too, so damage done for one case does not reach the next.
  void offer(std::string signature, std::string version = "0.5.15") {
    signature_ = std::move(signature);
    feed_version_ = std::move(version);
    served_package_ = package_;
  }

  std::size_t requests_for(std::string_view path) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path() == path;
    return count;
  }

  TempFolder folder_;
  LoopbackHttpServer server_;
  std::shared_ptr<const HttpClient> http_ = HttpClient::create().value();
  WorkInFlight work_;
  SigningKey key_;
  std::string package_;
  std::string served_package_;
  std::string signature_;
  std::string feed_version_ = "0.5.15";
  std::vector<DownloadProgress> progress_;
  std::function<void(const DownloadProgress&)> record_ = [this](const DownloadProgress& p) { progress_.push_back(p); };
};

// The tab checks that words() splits on more than spaces, and the timestamp that extra words are
// accepted.
const std::string kGoodComment = "timestamp:1767225600\tversion:0.5.15 target:linux-x86_64";

TEST_F(UpdaterTest, InstallsAGoodPackageSignedWithEitherAlgorithm) {
  for (const Algorithm algorithm : {Algorithm::Prehashed, Algorithm::Legacy}) {
    // Without this the second pass could find the program left by the first and succeed on it.
    fs::remove_all(install_root());
    offer(sign(key_, kGoodComment, algorithm));
    Updater subject = updater(key_.public_key);
    const auto pending = subject.check({}, 30s).value();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->offer.version, "0.5.15");
    const auto installed = subject.download_and_install(pending->id, record_);
    ASSERT_TRUE(installed.has_value()) << app_error_text(installed.error());
    EXPECT_EQ(read_file(installed_program(install_root())).value(), "#!/bin/sh\necho 0.5.15\n");
    EXPECT_EQ(subject.installed_program(), installed_program(install_root()));
  }
}

TEST_F(UpdaterTest, ReportsTheDownloadAsStartedChunksAndFinished) {
  offer(sign(key_, kGoodComment));
  Updater subject = updater(key_.public_key);
  const auto pending = subject.check({}, 30s).value();
  ASSERT_TRUE(subject.download_and_install(pending->id, record_).has_value());
  // 1500000 random bytes hardly shrink under gzip. In batches of 262144 that makes about five
  // Chunks and a rest, fewer if the reads are larger, so four entries is a loose lower bound.
  ASSERT_GE(progress_.size(), 4u);  // started, several pieces, finished
  EXPECT_EQ(progress_.front().kind, DownloadProgress::Kind::Started);
  EXPECT_EQ(progress_.front().content_length, package_.size());
  EXPECT_EQ(progress_.back().kind, DownloadProgress::Kind::Finished);
  std::uint64_t received = 0;
  for (const auto& p : progress_) received += p.kind == DownloadProgress::Kind::Chunk ? p.chunk_length : 0;
  // Holds only if finish() also sent the remainder below the batch size.
  EXPECT_EQ(received, package_.size());
}

// The cases fail at different stages: the error text shows where verification stopped, and the
// absent install root that nothing was unpacked.
TEST_F(UpdaterTest, RefusesBadSignaturesBeforeUnpackingAnything) {
  const SigningKey other = make_key("other");
  struct Case {
    const char* what;
    std::function<std::string()> signature;
    bool tamper_package;
    std::string_view error;
  };
  const Case cases[] = {
      {"tampered package", [&] { return sign(key_, kGoodComment); }, true, kUpdateSignatureInvalid},
      {"another key", [&] { return sign(other, kGoodComment); }, false, kUpdateSignatureWrongKey},
      {"tampered trusted comment",
       [&] {
         std::string text = sign(key_, kGoodComment);
         const auto at = text.find("version:0.5.15");
         // Both texts have 14 characters and the package signature is untouched, so it is the
         // signature over the comment that fails.
         return text.replace(at, 14, "version:0.5.99");
       },
       false, kUpdateTrustedCommentInvalid},
      {"signed for another version", [&] { return sign(key_, "version:0.5.16 target:linux-x86_64"); }, false,
       kUpdateCommentMismatch},
      {"signed for another platform", [&] { return sign(key_, "version:0.5.15 target:windows-x86_64"); }, false,
       kUpdateCommentMismatch},
      {"no signature at all", [] { return std::string("untrusted comment: x\n"); }, false, kUpdateSignatureMalformed},
  };
  for (const Case& c : cases) {
    offer(c.signature());
    // Flips one bit in the middle of the body. Layout and key id stay right, so the refusal comes
    // from the signature over the package.
    if (c.tamper_package) served_package_[served_package_.size() / 2] ^= 0x01;
    Updater subject = updater(key_.public_key);
    const auto pending = subject.check({}, 30s).value();
    ASSERT_TRUE(pending.has_value()) << c.what;
    const auto installed = subject.download_and_install(pending->id, record_);
    ASSERT_FALSE(installed.has_value()) << c.what;
    EXPECT_EQ(installed.error().message(), c.error) << c.what;
    EXPECT_FALSE(fs::exists(install_root())) << c.what;
    EXPECT_FALSE(subject.installed_program().has_value());
  }
}

TEST_F(UpdaterTest, WithoutABuiltInKeyNothingIsAskedOrInstalled) {
  offer(sign(key_, kGoodComment));
  Updater subject = updater("");
  const auto checked = subject.check({}, 30s);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message(), kUpdateKeyMissing);
  EXPECT_EQ(server_.requests().size(), 0u);
  // No check has handed out id 1, yet the error is about the key, because the key is tested before
  // the id.
  EXPECT_EQ(subject.download_and_install(1, record_).error().message(), kUpdateKeyMissing);
}

TEST_F(UpdaterTest, AnOlderOrEqualVersionIsNotOffered) {
  // 0.4.99 has the largest last number but a smaller middle one, so it counts as older.
  for (const char* version : {"0.5.14", "0.5.13", "0.4.99"}) {
    offer(sign(key_, kGoodComment), version);
    EXPECT_FALSE(updater(key_.public_key).check({}, 30s).value().has_value()) << version;
  }
  EXPECT_EQ(requests_for("/package.tar.gz"), 0u);
}

TEST_F(UpdaterTest, AReleasedOrReplacedUpdateCannotBeInstalled) {
  offer(sign(key_, kGoodComment));
  Updater subject = updater(key_.public_key);
  const auto first = subject.check({}, 30s).value();
  subject.release(first->id);
  EXPECT_EQ(subject.download_and_install(first->id, record_).error().message(), kUpdatePending);
  const auto second = subject.check({}, 30s).value();
  const auto third = subject.check({}, 30s).value();  // a new check releases the update still held
  // The ids run 1, 2, 3 and only 3 is held by now, so 2 is refused.
  EXPECT_EQ(subject.download_and_install(second->id, record_).error().message(), kUpdatePending);
  EXPECT_TRUE(subject.download_and_install(third->id, record_).has_value());
  // Refused ids stop before the download, so the one request belongs to the third.
  EXPECT_EQ(requests_for("/package.tar.gz"), 1u);
}

// The loopback feed is not the platform origin set in updater(), so neither header may reach it.
TEST_F(UpdaterTest, TheFeedGetsNoTokenUnlessItIsThePlatformsHttpsOrigin) {
  offer(sign(key_, kGoodComment));
  (void)updater(key_.public_key).check({{"Authorization", "Bearer secret"}, {"X-Velmora-Device", "d"}}, 30s).value();
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].header("Authorization").has_value());
  EXPECT_FALSE(requests[0].header("X-Velmora-Device").has_value());
}

// Installs on this thread while another holds a ticket. The other waits for the package request,
// looks for the "current" entry and then finishes; until that moment download_and_install has to
// stay in wait_until_idle.
TEST_F(UpdaterTest, InstallWaitsForASubmissionThatIsStillRunning) {
  offer(sign(key_, kGoodComment));
  Updater subject = updater(key_.public_key);
  const auto pending = subject.check({}, 30s).value();
  auto submission = std::make_shared<WorkInFlight::Ticket>(work_.begin());
  // Starts as true, so the test fails if the thread did not get to set it.
  std::atomic<bool> swapped_while_submitting = true;
  std::thread fake_submission([&, submission] {
    // The package has been asked for, so the install is under way; it must not swap before this ends.
    while (requests_for("/package.tar.gz") == 0) std::this_thread::yield();
    swapped_while_submitting = fs::exists(install_root() / "current");
    submission->finish();
  });
  // Drops this thread's share, leaving the ticket to the thread that finishes it.
  submission.reset();
  ASSERT_TRUE(subject.download_and_install(pending->id, record_).has_value());
  fake_submission.join();
  EXPECT_FALSE(swapped_while_submitting);
  EXPECT_TRUE(fs::exists(install_root() / "current"));
}

TEST(UpdateSignature, ReadsThePublicKeyLineOrTheWholeFile) {
  const std::string line = "RWSjfGmgFcYGPeRDkoNcPQEi+tP2f8S9WzzEoyGBoh+qvpwTYnA/nRrj";
  const auto from_line = parse_minisign_public_key(line);
  const auto from_file = parse_minisign_public_key("untrusted comment: minisign public key 3D06C615A0697CA3\n" + line + "\n");
  ASSERT_TRUE(from_line.has_value());
  ASSERT_TRUE(from_file.has_value());
  EXPECT_EQ(from_line->key, from_file->key);
  EXPECT_EQ(from_line->key_id, from_file->key_id);
  // Empty text has no line. Dropping one character leaves 55 of 56 and dropping two leaves 54,
  // neither of which is complete base64. Two key lines are refused because the first of two must
  // be the untrusted comment.
  for (const std::string& bad : {std::string(""), line.substr(1), std::string("RW") + line.substr(4), line + "\n" + line}) {
    EXPECT_FALSE(parse_minisign_public_key(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace velmora
