/*
 * Drives the ledger through read, prepare and write against a local database, then checks the
 * managed-profile rules on plain settings values. The fixture keeps the last accepted settings
 * beside the database, so each save is judged against both what was saved before and what the
 * table holds. Tests that need the two to disagree set one of them directly instead of saving. The
 * managed-profile tests need no database and call the validation function with a previous and a
 * next settings value.
 */
#include "services/identity_ledger.h"

#include <gtest/gtest.h>

#include <functional>

#include "storage/database_schema.h"
#include "support/service_settings.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using testing::managed_profile;
using testing::service_profile;
using testing::settings_with_services;

// Saves in a row against a real local database, as the settings save does inside its transaction.
class IdentityLedgerTest : public ::testing::Test {
 protected:
  // `saved_` moves on only after the write succeeds. A refused save therefore leaves both the rows
  // and the previous settings as they were, and a test can try several refused saves in a row from
  // the same state.
  Status save(const AppSettings& next) {
    const auto ledger = VL_TRY(read_api_service_identity_ledger(db_));
    const auto rows = VL_TRY(prepare_api_service_identity_ledger(ledger, saved_, next));
    VL_TRY_STATUS(write_api_service_identity_ledger(db_, rows));
    saved_ = next;
    return {};
  }
  ApiServiceLedger ledger() { return read_api_service_identity_ledger(db_).value(); }

  static AppSettings video_only(ApiServiceProfile profile) { return settings_with_services({std::move(profile)}, {}, {}); }

  // Must stand before `db_`: members are built in this order and destroyed in reverse, so the
  // folder exists before the database opens in it and outlives the open database.
  testing::TempFolder folder_{"velmora-ledger"};
  Database db_ = open_local_database(folder_.path(), std::nullopt).value();
  AppSettings saved_ = settings_with_services({}, {}, {});
};

TEST_F(IdentityLedgerTest, ASavedServiceMayMoveToAnotherAddressButNotToAnotherCategory) {
  ASSERT_TRUE(save(video_only(service_profile("svc", "https://one.example/v1", "seedance-video"))));
  ASSERT_TRUE(save(video_only(service_profile("svc", "https://two.example", "seedance-video"))));
  EXPECT_EQ(ledger().at("svc"), (ApiServiceCredentialTarget{"video", "https://two.example", "seedance-video"}));

  // Address and id stay the same and the service only moves to the image list, so the refusal
  // comes from the category.
  const auto moved = save(settings_with_services({}, {}, {service_profile("svc", "https://two.example", "openai-image")}));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), AppError::Message("API 服务“svc”的服务类型不可修改；请新增服务配置。"));
  EXPECT_EQ(ledger().at("svc").category, "video");
}

TEST_F(IdentityLedgerTest, ADeletedIdComesBackOnlyAsItWas) {
  ASSERT_TRUE(save(video_only(service_profile("svc", "https://one.example/", "seedance-video"))));
  // With no next services nothing is added or overwritten; the row survives because the prepared
  // map starts as a copy of the ledger.
  ASSERT_TRUE(save(settings_with_services({}, {}, {})));
  EXPECT_TRUE(ledger().contains("svc"));  // deleted services keep their row

  const std::string refusal = "API 服务“svc”已被删除，不能使用该 ID 创建不同的地址、协议或服务类型。";
  // Each refused attempt leaves `saved_` without services, so the next one is again judged as the
  // return of a deleted id. The three attempts differ from the row in address, protocol and
  // category in turn.
  EXPECT_EQ(save(video_only(service_profile("svc", "https://evil.example", "seedance-video"))).error(),
            AppError::Message(refusal));
  EXPECT_EQ(save(video_only(service_profile("svc", "https://one.example", "gemini-veo"))).error(),
            AppError::Message(refusal));
  EXPECT_EQ(save(settings_with_services({}, {}, {service_profile("svc", "https://one.example", "seedance-video")}))
                .error(),
            AppError::Message(refusal));
  // Blanks and trailing slashes are no difference.
  EXPECT_TRUE(save(video_only(service_profile("svc", "  https://one.example// ", "seedance-video"))));
}

TEST_F(IdentityLedgerTest, StoredSettingsThatDisagreeWithTheLedgerBlockEverySave) {
  // Planted by SQL because a normal save would store the address without its trailing "/".
  ASSERT_TRUE(db_.execute("INSERT INTO api_service_identities VALUES ('svc', 'video', 'https://one.example/', 'seedance-video')"));
  // A row of an earlier version with a trailing "/" still matches.
  saved_ = video_only(service_profile("svc", "https://one.example", "seedance-video"));
  ASSERT_TRUE(save(saved_));

  // Setting `saved_` directly makes the previous settings disagree with the row. The next settings
  // are empty, so the refusal can only come from checking the previous ones.
  saved_ = video_only(service_profile("svc", "https://elsewhere.example", "seedance-video"));
  EXPECT_EQ(save(settings_with_services({}, {}, {})).error(),
            AppError::Message("API 服务“svc”的端点身份与已保存记录冲突，已拒绝保存。"));
}

TEST_F(IdentityLedgerTest, PreviousServicesWithoutARowAreRecorded) {
  // Set without a save, so the table is still empty. The single save below must then record the
  // previous video service and the new text service together.
  saved_ = settings_with_services({service_profile("old-video", "https://v.example", "seedance-video")}, {}, {});
  ASSERT_TRUE(save(settings_with_services({}, {service_profile("new-text", "https://t.example/v1", "openai-chat")}, {})));
  const auto rows = ledger();
  EXPECT_EQ(rows.at("old-video"), (ApiServiceCredentialTarget{"video", "https://v.example", "seedance-video"}));
  EXPECT_EQ(rows.at("new-text"), (ApiServiceCredentialTarget{"text", "https://t.example/v1", "openai-chat"}));
}

TEST_F(IdentityLedgerTest, AnIdSharedByTwoListsIsRefusedAndNothingIsWritten) {
  // The targets of the next settings cannot be built when an id repeats across lists, so preparing
  // fails before the write is reached.
  const auto shared = settings_with_services({}, {service_profile("svc", "https://a.example", "openai-chat")},
                                             {service_profile("svc", "https://a.example", "openai-image")});
  EXPECT_EQ(save(shared).error(), AppError::Message("API 服务 ID 必须在视频、文本和图像服务中保持唯一。"));
  EXPECT_TRUE(ledger().empty());
}

// ---- managed default services ----

constexpr std::string_view kPlatform = "https://platform.example";

// The second service has an unmanaged id, which the validation passes over; it shows that ordinary
// services can stand beside the managed one.
AppSettings with_managed_video(ApiServiceProfile managed) {
  return settings_with_services({std::move(managed), service_profile("own", "https://own.example", "seedance-video")},
                                {}, {});
}

ApiServiceProfile managed_video(std::string base_url = std::string(kPlatform)) {
  return managed_profile("velmora-default-video", std::move(base_url), "auto-video");
}

TEST(ManagedDefaultProfiles, StayExactlyAsThePlatformDefinedThem) {
  const AppSettings previous = with_managed_video(managed_video());
  const std::optional<std::string> platform{kPlatform};
  const auto check = [&](const AppSettings& next) { return validate_managed_default_profiles(previous, next, platform); };
  // Starts from a fresh conforming profile each time, so a refusal is due to the one field the
  // callback changes.
  const auto changed = [](const std::function<void(ApiServiceProfile&)>& change) {
    ApiServiceProfile profile = managed_video();
    change(profile);
    return with_managed_video(profile);
  };
  const AppError unchangeable = AppError::Message("默认渠道不可修改。");

  EXPECT_TRUE(check(previous));
  // `keyConfigured` is not among the compared fields, so it may change freely.
  EXPECT_TRUE(check(changed([](auto& p) { p.keyConfigured = true; })));
  EXPECT_EQ(check(settings_with_services({service_profile("own", "https://own.example", "seedance-video")}, {}, {}))
                .error(),
            AppError::Message("默认渠道不可删除。"));
  EXPECT_EQ(check(changed([](auto& p) { p.name = "我的"; })).error(), unchangeable);
  EXPECT_EQ(check(changed([](auto& p) { p.protocol = "seedance-video"; })).error(), unchangeable);
  EXPECT_EQ(check(changed([](auto& p) { p.builtin = false; })).error(), unchangeable);
  // The address it was first saved with holds even when the session now names another platform address.
  EXPECT_EQ(check(changed([](auto& p) { p.baseUrl = "https://platform.example/other"; })).error(), unchangeable);
  EXPECT_TRUE(validate_managed_default_profiles(previous, previous, std::string("https://moved.example")));
}

TEST(ManagedDefaultProfiles, AManagedIdStandsOnlyForItsOwnListsDefault) {
  // With no previous services there is no saved address to hold to, and the platform address
  // passed in decides.
  const AppSettings previous = settings_with_services({}, {}, {});
  const std::optional<std::string> platform{kPlatform};
  const AppError unchangeable = AppError::Message("默认渠道不可修改。");

  EXPECT_TRUE(validate_managed_default_profiles(previous, with_managed_video(managed_video()), platform));
  EXPECT_EQ(validate_managed_default_profiles(previous, with_managed_video(managed_video("https://x.example")), platform)
                .error(),
            unchangeable);
  // Signed out there is no platform address, so nothing managed can be added.
  EXPECT_EQ(validate_managed_default_profiles(previous, with_managed_video(managed_video()), std::nullopt).error(),
            unchangeable);
  // The id is managed but belongs to the text list, so it does not equal the managed id of the
  // video list.
  const auto text_in_video = with_managed_video(managed_profile("velmora-default-text", std::string(kPlatform), "auto-chat"));
  EXPECT_EQ(validate_managed_default_profiles(previous, text_in_video, platform).error(), unchangeable);
  // Protocol and address are those the video list accepts, so the id comparison alone must refuse
  // it.
  const auto other_managed = with_managed_video(managed_profile("velmora-default-extra", std::string(kPlatform), "auto-video"));
  EXPECT_EQ(validate_managed_default_profiles(previous, other_managed, platform).error(), unchangeable);
}

}  // namespace
}  // namespace velmora
