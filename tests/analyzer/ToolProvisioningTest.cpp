/*
 * Provisions shell scripts that stand in for FFmpeg and checks which tool ends up in place,
 * whether it is confined and which version is reported. Each test has its own temporary folder,
 * found through TMPDIR, where the tool, its stamp and its version cache lie side by side. The
 * usual path is to provide an image, change one of those files, provide again, then compare the
 * files, the tool's flags and the number of script runs. The last group spoils an owner, a mode or
 * an entry and expects a refusal that names it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "analyzer/ToolProvisioning.h"
#include "platform/TemporaryFolder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StandIn.h"
#include "tests/support/ToolStamp.h"

namespace kelvane {
namespace {

constexpr std::string_view kStamp = "image-of-this-build";

// Where the tool and its files stand under the test's temporary folder.
struct ToolPaths {
  std::string companyFolder, toolFolder, tool, versionCache, stamp;
};

class ToolProvisioningTest : public testing::Test {
 protected:
  // The environment belongs to the whole process, so a TMPDIR left set would point later tests at
  // a folder that is gone.
  void TearDown() override { ::unsetenv("TMPDIR"); }

  // A stand-in tool whose -version output begins with the line, and counts its runs.
  std::vector<std::uint8_t> ToolPrinting(const std::string& line) {
    // Each run first adds a line to the file that Runs() counts, then prints the given line and a
    // second one. The line stands between single quotes in the script, so it must not contain one.
    return test::Bytes(test::StandInScript("echo run >> '" + folder / "runs" +
                                           "'\nprintf '%s\\n' '" + line +
                                           "' 'built with a compiler'"));
  }
  int Runs() {
    const std::string runs = test::ReadTextFile(folder / "runs");
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
  }
  // The stand-ins are scripts, which the sandbox would not let start their interpreter: only a
  // run that starts no tool may call them confinable.
  void Provide(const std::vector<std::uint8_t>& image, std::string_view stamp = kStamp,
               bool keepForeign = false, bool confinable = false) {
    // Dropping the old tool first keeps two from existing at once; the assignment below would
    // release it only after the new one was made. ProvisionTool takes confinable before
    // keepForeign, the reverse of the order here, and as both are bool the compiler would not
    // notice a swap.
    tool.reset();
    tool = std::make_unique<ProvisionedTool>(
        ProvisionTool(temporary, image, stamp, confinable, keepForeign));
  }
  // The image that the stamp names, and whether it records the tool file as it is now.
  std::string StampedImage() {
    // A stamp is the image's name, a blank, then details of the tool file, so a name must hold no
    // blank. A stamp without a blank comes back whole.
    const std::string stamp = test::ReadTextFile(paths.stamp);
    return stamp.substr(0, stamp.find(' '));
  }
  bool StampMatchesTheTool() {
    return test::ReadTextFile(paths.stamp) == test::StampOfTool(StampedImage(), paths.tool);
  }
  ino_t ToolInode() {
    struct stat status {};
    return ::stat(paths.tool.c_str(), &status) == 0 ? status.st_ino : 0;
  }
  // Returns the cache file's text right after provisioning, so a caller's check also requires the
  // cache to be there by the time ProvisionTool returns.
  std::string Provision(const std::string& line, std::string_view stamp = kStamp) {
    Provide(ToolPrinting(line), stamp);
    return test::ReadTextFile(paths.versionCache);
  }
  // Runs of the detached version query finish on their own: wait for them to count.
  void WaitForRuns(int expected) {
    for (int i = 0; i < 200 && Runs() < expected; ++i) ::usleep(10000);
  }

  test::ScratchFolder folder;
  // Members are initialised in the order declared, so folder must come before this one. The mode
  // and TMPDIR have to be set before OpenTemporaryFolder is called; SetUp would be too late, as it
  // runs after the members are built.
  platform::HeldFolder temporary = [this] {
    ::chmod(folder.path().c_str(), 0700);
    ::setenv("TMPDIR", folder.path().c_str(), 1);
    return platform::OpenTemporaryFolder();
  }();
  ToolPaths paths{folder / "Quillfen", folder / "Quillfen/ffmpeg",
                  folder / "Quillfen/ffmpeg/ffmpeg", folder / "Quillfen/ffmpeg/ffmpeg.ver",
                  folder / "Quillfen/ffmpeg/ffmpeg.stamp"};
  std::unique_ptr<ProvisionedTool> tool;
};

TEST_F(ToolProvisioningTest, PlacesTheToolAndItsVersionOnFirstUse) {
  EXPECT_EQ(Provision("ffmpeg version 7.1.5 Copyright (c) 2000-2026"), "v7.1.5");
  struct stat status {};
  ASSERT_EQ(::stat(paths.tool.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700U);
  ASSERT_EQ(::stat(paths.toolFolder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700U);
  EXPECT_EQ(test::FolderEntries(paths.toolFolder),
            (std::vector<std::string>{"ffmpeg", "ffmpeg.stamp", "ffmpeg.ver"}));
}

TEST_F(ToolProvisioningTest, StampsTheToolItWroteWithTheFilesIdentity) {
  Provision("ffmpeg version 7.1.5");
  EXPECT_EQ(StampedImage(), kStamp);
  EXPECT_TRUE(StampMatchesTheTool());
}

// The stamp vouches for the unchanged file: the tool is not read again, even when the image
// passed differs (as it would only in a test).
TEST_F(ToolProvisioningTest, UsesAnExistingToolOfThisBuildUnchanged) {
  Provision("ffmpeg version 7.1.5");
  WaitForRuns(1);
  const ino_t written = ToolInode();
  // Passing confinable as true is possible because nothing is started: the version below comes
  // from the cache. Had the new image been placed, the inode would differ.
  Provide(ToolPrinting("ffmpeg version 9.9"), kStamp, false, true);
  EXPECT_EQ(QueryToolVersion(*tool, false), "v7.1.5");
  EXPECT_EQ(ToolInode(), written);
  EXPECT_TRUE(tool->confined);
  EXPECT_FALSE(tool->foreign);
  EXPECT_EQ(Runs(), 1);
}

// What a run stopped before its stamp leaves, and what earlier builds wrote: the tool is known
// by its content, confined and stamped, never written again.
struct UnstampedCase {
  const char* name;
  void (*leave)(const ToolPaths&);
};

class RecognisedByContentTest : public ToolProvisioningTest,
                                public testing::WithParamInterface<UnstampedCase> {};

TEST_P(RecognisedByContentTest, IsConfinedAndStamped) {
  const std::vector<std::uint8_t> image = ToolPrinting("ffmpeg version 7.1.5");
  Provide(image);
  WaitForRuns(1);
  GetParam().leave(paths);
  const ino_t written = ToolInode();
  // Here keepForeign is true so that a tool not recognised by its content would be kept and
  // flagged foreign, which the checks below would catch, instead of being quietly replaced.
  Provide(image, kStamp, true, true);
  EXPECT_TRUE(tool->confined);
  EXPECT_FALSE(tool->foreign);
  EXPECT_EQ(ToolInode(), written);
  EXPECT_EQ(StampedImage(), kStamp);
  EXPECT_TRUE(StampMatchesTheTool());
  EXPECT_EQ(Runs(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    LeftBehind, RecognisedByContentTest,
    testing::Values(UnstampedCase{"NoStamp",
                                  [](const ToolPaths& p) { std::filesystem::remove(p.stamp); }},
                    UnstampedCase{"NoStampNorCache",
                                  [](const ToolPaths& p) {
                                    std::filesystem::remove(p.stamp);
                                    std::filesystem::remove(p.versionCache);
                                  }},
                    UnstampedCase{"StampOfAnEarlierFormat",
                                  [](const ToolPaths& p) {
                                    test::WriteTextFile(p.stamp, std::string(kStamp));
                                  }},
                    UnstampedCase{"StampOfAnotherFile",
                                  [](const ToolPaths& p) {
                                    test::WriteTextFile(p.stamp, std::string(kStamp) + " 1 2 3");
                                  }},
                    UnstampedCase{"ToolTouched",
                                  [](const ToolPaths& p) {
                                    // Only the modification time moves; the content is untouched,
                                    // so the stamp no longer fits while the image still does.
                                    std::filesystem::last_write_time(
                                        p.tool, std::filesystem::last_write_time(p.tool) -
                                                    std::chrono::hours(1));
                                  }}),
    [](const testing::TestParamInfo<UnstampedCase>& param) { return param.param.name; });

// A tool that is not the image and that no build of the program wrote: put there by hand, or
// changed after its stamp was written.
struct ForeignCase {
  const char* name;
  // True leaves the stamp written for the earlier content beside the new file: it names this
  // build, but no longer fits the tool.
  bool keepStamp;
};

class ForeignToolTest : public ToolProvisioningTest,
                        public testing::WithParamInterface<ForeignCase> {
 protected:
  void PlaceForeignTool() {
    Provision("ffmpeg version 7.1.5");
    WaitForRuns(1);
    if (!GetParam().keepStamp) std::filesystem::remove(paths.stamp);
    test::WriteTextFile(paths.tool, test::StandInScript("echo 'ffmpeg version 9.9'"), true);
    ::chmod(paths.tool.c_str(), 0700);
    // The cache is made to agree with the foreign tool, so a version of v7.1.5 afterwards shows
    // that the old cache went with it.
    test::WriteTextFile(paths.versionCache, "v9.9");
  }
};

TEST_P(ForeignToolTest, IsReplacedByTheImage) {
  PlaceForeignTool();
  Provide(ToolPrinting("ffmpeg version 7.1.5"), kStamp, false);
  EXPECT_FALSE(tool->foreign);
  EXPECT_EQ(QueryToolVersion(*tool, false), "v7.1.5");
  EXPECT_EQ(StampedImage(), kStamp);
  EXPECT_TRUE(StampMatchesTheTool());
}

TEST_P(ForeignToolTest, RunsUnconfinedAsItIsWhenAskedTo) {
  PlaceForeignTool();
  // Although confinable is true, it does not carry over to a foreign tool that is kept. The
  // version comes from the cache, so no script is started, and an existing stamp stays in place
  // without being renewed to fit.
  Provide(ToolPrinting("ffmpeg version 7.1.5"), kStamp, true, true);
  EXPECT_TRUE(tool->foreign);
  EXPECT_FALSE(tool->confined);
  EXPECT_EQ(QueryToolVersion(*tool, false), "v9.9");
  EXPECT_EQ(std::filesystem::exists(paths.stamp), GetParam().keepStamp);
  EXPECT_FALSE(StampMatchesTheTool());
}

INSTANTIATE_TEST_SUITE_P(ByHand, ForeignToolTest,
                         testing::Values(ForeignCase{"WithoutAStamp", false},
                                         ForeignCase{"AfterItsStamp", true}),
                         [](const testing::TestParamInfo<ForeignCase>& param) {
                           return param.param.name;
                         });

// The first release wrote its FFmpeg without a stamp; its configuration gives it away, and it
// is replaced even where tools put there by hand are kept.
TEST_F(ToolProvisioningTest, ReplacesTheFirstReleasesToolThatHasNoStamp) {
  Provision("ffmpeg version 7.1.5");
  std::filesystem::remove(paths.stamp);
  // The options stand in a shell comment: the script ignores them, but they are in the file's
  // bytes, where the release is recognised. With the stamp gone, nothing but the content tells
  // this tool from one put there by hand.
  test::WriteTextFile(paths.tool,
                      test::StandInScript("# --disable-everything --enable-protocol=file "
                                          "--enable-demuxer=mp3 --enable-decoder='mp3,mp3float' "
                                          "--enable-parser=mpegaudio\necho 'ffmpeg version 7.1.5'"),
                      true);
  ::chmod(paths.tool.c_str(), 0700);
  Provide(ToolPrinting("ffmpeg version 7.1.6"), kStamp, true);
  EXPECT_FALSE(tool->foreign);
  EXPECT_EQ(test::ReadTextFile(paths.versionCache), "v7.1.6");
  EXPECT_EQ(StampedImage(), kStamp);
}

// Even where tools put there by hand are kept: another build's stamp says who wrote it.
TEST_F(ToolProvisioningTest, ReplacesTheToolOfAnotherBuildWithItsCache) {
  Provision("ffmpeg version 7.1.5", "image-of-an-older-build");
  Provide(ToolPrinting("ffmpeg version 7.1.6"), kStamp, true);
  EXPECT_FALSE(tool->foreign);
  EXPECT_EQ(test::ReadTextFile(paths.versionCache), "v7.1.6");
  EXPECT_EQ(StampedImage(), kStamp);
  EXPECT_EQ(QueryToolVersion(*tool, false), "v7.1.6");
  // A new tool that gives no version leaves no cache of the old one behind.
  Provide(test::Bytes(test::StandInScript("exit 0")), "image-of-a-newer-build");
  EXPECT_FALSE(std::filesystem::exists(paths.versionCache));
  EXPECT_EQ(StampedImage(), "image-of-a-newer-build");
  EXPECT_EQ(test::FolderEntries(paths.toolFolder),
            (std::vector<std::string>{"ffmpeg", "ffmpeg.stamp"}));
}

TEST_F(ToolProvisioningTest, ReadsTheCacheWithoutStartingTheTool) {
  Provision("ffmpeg version 7.1.5");
  WaitForRuns(1);
  EXPECT_EQ(QueryToolVersion(*tool, false), "v7.1.5");
  EXPECT_EQ(QueryToolVersion(*tool, false), "v7.1.5");
  EXPECT_EQ(Runs(), 1);
}

TEST_F(ToolProvisioningTest, WritesADeletedCacheAgain) {
  Provision("ffmpeg version 7.1.5");
  std::filesystem::remove(paths.versionCache);
  EXPECT_EQ(QueryToolVersion(*tool, false), "v7.1.5");
  EXPECT_EQ(test::ReadTextFile(paths.versionCache), "v7.1.5");
  WaitForRuns(2);
  EXPECT_EQ(Runs(), 2);
}

TEST_F(ToolProvisioningTest, GivesUnknownWithoutWritingTheCache) {
  for (const std::string first : {"ffmpeg  version 7.1", "FFmpeg version 7.1", "version 7.1"}) {
    Provide(ToolPrinting(first), kStamp);
    EXPECT_EQ(QueryToolVersion(*tool, true), "Unknown") << first;
    EXPECT_FALSE(std::filesystem::exists(paths.versionCache)) << first;
    // All rounds use the same stamp, so the tool must go: otherwise the stamp would vouch for the
    // script of the round before and the next one would not be placed.
    std::filesystem::remove(paths.tool);
  }
  Provide(test::Bytes(test::StandInScript("exit 0")), kStamp);
  EXPECT_EQ(QueryToolVersion(*tool, true), "Unknown");
}

TEST_F(ToolProvisioningTest, TakesOnlyTheVersionDigits) {
  EXPECT_EQ(Provision("ffmpeg version 6.1.1-3 and more"), "v6.1.1");
  std::filesystem::remove(paths.tool);
  // Digits and dots are taken up to the first other character, so "6.1.1-3" gives v6.1.1. "N-1234"
  // begins with none, which leaves a bare "v" in the cache, not "Unknown".
  EXPECT_EQ(Provision("ffmpeg version N-1234-gabc"), "v");
}

class UnsafeToolFolderTest : public ToolProvisioningTest {
 protected:
  // Both calls are tried because a refusal may come from provisioning or only from the version
  // query. The whole message is compared, so the path must be the entry at fault and not one above
  // or below it. FAIL() returns from the function, which requires it to be void.
  void ExpectRefusal(const std::string& path, const std::string& reason) {
    try {
      Provision("ffmpeg version 7.1.5");
      QueryToolVersion(*tool, false);
      FAIL() << "no refusal for " << path;
    } catch (const platform::UnsafeEntry& refusal) {
      EXPECT_EQ(std::string(refusal.what()),
                "refusing to use " + path + ": " + reason + "; set TMPDIR to a private folder");
    }
  }
};

TEST_F(UnsafeToolFolderTest, RefusesAToolFolderOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  // Neither folder is made writable by others, so ownership is the only ground left for the
  // refusal.
  std::filesystem::create_directories(paths.toolFolder);
  ::chmod(paths.companyFolder.c_str(), 0700);
  ::chmod(paths.toolFolder.c_str(), 0755);
  ASSERT_EQ(::chown(paths.toolFolder.c_str(), 65534, 65534), 0);
  ExpectRefusal(paths.toolFolder, "it is owned by another user");
}

TEST_F(UnsafeToolFolderTest, RefusesAFolderOthersCanWrite) {
  std::filesystem::create_directories(paths.companyFolder);
  ::chmod(paths.companyFolder.c_str(), 0777);
  ExpectRefusal(paths.companyFolder, "other users can write to it");
}

TEST_F(UnsafeToolFolderTest, RefusesAToolOthersCanWrite) {
  Provision("ffmpeg version 7.1.5");
  ::chmod(paths.tool.c_str(), 0777);
  ExpectRefusal(paths.tool, "other users can write to it");
}

TEST_F(UnsafeToolFolderTest, RefusesALinkInPlaceOfTheTool) {
  std::filesystem::create_directories(paths.toolFolder);
  ::chmod(paths.companyFolder.c_str(), 0700);
  ::chmod(paths.toolFolder.c_str(), 0700);
  test::WriteTextFile(folder / "planted", test::StandInScript("echo planted"), true);
  std::filesystem::create_symlink(folder / "planted", paths.tool);
  ExpectRefusal(paths.tool, "it is a symbolic link");
}

// A link planted in place of the version cache or the stamp, after the tool was written.
TEST_F(UnsafeToolFolderTest, RefusesALinkInPlaceOfTheCacheOrTheStamp) {
  for (std::string ToolPaths::*entry : {&ToolPaths::versionCache, &ToolPaths::stamp}) {
    Provision("ffmpeg version 7.1.5");
    const std::string& path = paths.*entry;
    std::filesystem::remove(path);
    test::WriteTextFile(folder / "planted", "v6.6.6");
    std::filesystem::create_symlink(folder / "planted", path);
    ExpectRefusal(path, "it is a symbolic link");
    // Removing everything makes the next round a first use again; the link left here would
    // otherwise be refused before the stamp's turn.
    std::filesystem::remove_all(paths.companyFolder);
  }
}

}  // namespace
}  // namespace kelvane
