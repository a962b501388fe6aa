#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "frontend/BatchCheck.h"
#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

// What another user, or a careless one, may have left in the shared temporary folder before
// Kelvane runs. A planted tool leaves a mark when it runs; it never may.
struct Hostile {
  std::string name;
  std::string path;  // relative to the temporary folder
  std::string reason;
  bool needsRoot;
  std::function<void(const test::Kelvane&, const std::string& planted)> arrange;
};

constexpr uid_t kNobody = 65534;

void GiveAway(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0); }

std::vector<Hostile> HostileSetups() {
  const auto tool = [](const test::Kelvane& k) { return k.temporary / "Quillfen/ffmpeg/ffmpeg"; };
  return {
      {"CompanyFolderOfAnotherUser", "Quillfen", "it is owned by another user", true,
       [](const test::Kelvane& k, const std::string&) { GiveAway(k.temporary / "Quillfen"); }},
      {"ToolFolderOfAnotherUser", "Quillfen/ffmpeg", "it is owned by another user", true,
       [](const test::Kelvane& k, const std::string&) {
         GiveAway(k.temporary / "Quillfen/ffmpeg");
       }},
      {"ToolOfAnotherUser", "Quillfen/ffmpeg/ffmpeg", "it is owned by another user", true,
       [tool](const test::Kelvane& k, const std::string&) { GiveAway(tool(k)); }},
      {"CacheOfAnotherUser", "Quillfen/ffmpeg/ffmpeg.ver", "it is owned by another user", true,
       [](const test::Kelvane& k, const std::string&) {
         GiveAway(k.temporary / "Quillfen/ffmpeg/ffmpeg.ver");
       }},
      {"CompanyFolderWritableByOthers", "Quillfen", "other users can write to it", false,
       [](const test::Kelvane& k, const std::string&) {
         ::chmod((k.temporary / "Quillfen").c_str(), 0777);
       }},
      {"ToolFolderWritableByGroup", "Quillfen/ffmpeg", "other users can write to it", false,
       [](const test::Kelvane& k, const std::string&) {
         ::chmod((k.temporary / "Quillfen/ffmpeg").c_str(), 0770);
       }},
      {"ToolWritableByOthers", "Quillfen/ffmpeg/ffmpeg", "other users can write to it", false,
       [tool](const test::Kelvane& k, const std::string&) { ::chmod(tool(k).c_str(), 0757); }},
      {"CacheWritableByOthers", "Quillfen/ffmpeg/ffmpeg.ver", "other users can write to it", false,
       [](const test::Kelvane& k, const std::string&) {
         ::chmod((k.temporary / "Quillfen/ffmpeg/ffmpeg.ver").c_str(), 0666);
       }},
      {"ToolReplacedByALink", "Quillfen/ffmpeg/ffmpeg", "it is a symbolic link", false,
       [tool](const test::Kelvane& k, const std::string& planted) {
         std::filesystem::remove(tool(k));
         std::filesystem::create_symlink(planted, tool(k));
       }},
      {"ToolFolderReplacedByALink", "Quillfen/ffmpeg", "it is a symbolic link", false,
       [](const test::Kelvane& k, const std::string& planted) {
         std::filesystem::rename(k.temporary / "Quillfen/ffmpeg", k.temporary / "Quillfen/real");
         std::filesystem::create_directory_symlink(k.temporary / "Quillfen/real",
                                                   k.temporary / "Quillfen/ffmpeg");
         // A new file in the tool's place: the tool that just ran may still be busy.
         test::PlaceExecutable(k.temporary / "Quillfen/real/ffmpeg", test::ReadTextFile(planted));
       }},
      {"CompanyFolderIsAFile", "Quillfen", "it is not a folder", false,
       [](const test::Kelvane& k, const std::string&) {
         std::filesystem::remove_all(k.temporary / "Quillfen");
         test::WriteTextFile(k.temporary / "Quillfen", "");
       }},
  };
}

class HostileTemporaryFolderTest : public testing::TestWithParam<Hostile> {};

TEST_P(HostileTemporaryFolderTest, IsRefusedAndNothingIsRun) {
  const Hostile& hostile = GetParam();
  if (hostile.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  test::Kelvane kelvane;
  test::ScratchFolder outside;
  const std::string mark = outside / "ran";
  const std::string planted = outside / "planted";
  test::WriteTextFile(planted, test::StandInScript("touch '" + mark + "'"), true);
  ASSERT_EQ(kelvane.Run({"-v"}).status, 0);  // a real first run: tool and cache in place
  hostile.arrange(kelvane, planted);

  const std::string refusal = "kelvane: refusing to use " + kelvane.temporary / hostile.path +
                              ": " + hostile.reason + "; set TMPDIR to a private folder\n";
  const test::RunResult version = kelvane.Run({"-v"});
  EXPECT_EQ(version.status, 2);
  EXPECT_EQ(version.output, "Kelvane: v1.0.0.0\n");
  EXPECT_EQ(version.error, refusal);
  // A check meets the same refusal, unless only the cache is wrong (a check does not read it).
  if (!hostile.path.ends_with(".ver")) {
    const test::RunResult check = kelvane.Run({test::Fixture("genuine-128.mp3")});
    EXPECT_EQ(check.status, 2);
    EXPECT_EQ(check.output, "");
    EXPECT_EQ(check.error, refusal);
  }
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the planted tool ran";
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Setups, HostileTemporaryFolderTest, testing::ValuesIn(HostileSetups()),
                         [](const testing::TestParamInfo<Hostile>& setup) {
                           return setup.param.name;
                         });

// The program and the fixtures to check, copied to /mnt, then a /tmp of its own: shell commands
// for a private mount namespace (the build and its fixtures may live under /tmp, or in a folder
// that other users cannot enter).
std::string OwnTmp(const std::vector<std::string>& fixtures = {"genuine-128.mp3"}) {
  std::string commands = "mount -t tmpfs -o mode=755 tmpfs /mnt && cp " +
                         test::Quoted(KELVANE_EXECUTABLE) + " /mnt/kelvane && ";
  for (const std::string& name : fixtures) {
    commands += "cp " + test::Quoted(test::Fixture(name)) + " /mnt/ && ";
  }
  return commands + "mount -t tmpfs tmpfs /tmp && ";
}
const std::string kSong = "/mnt/genuine-128.mp3";

// Runs the copied program as another user (any user number; it needs no account).
std::string AsUser(uid_t user, const std::string& args) {
  std::string command;
  for (const std::string& word : test::AsUser(user, {"/mnt/kelvane"})) command += word + " ";
  return command + args;
}

// Two users of one machine, no set-up: each gets a private folder of their own under /tmp (a
// private /tmp here), and nobody can lock the other out by creating theirs first without being
// named for it.
TEST(SharedTemporaryFolder, TwoUsersWithoutSetUpBothCheckFiles) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const std::string file = kSong;
  const test::RunResult result = test::RunInPrivateMounts(
      OwnTmp() + "unset TMPDIR XDG_RUNTIME_DIR && " + AsUser(60001, file) + " && " +
      AsUser(60002, file) + " && /mnt/kelvane " + file +
      " && stat -c '%n %u %a' /tmp/kelvane-* && mkdir /tmp/kelvane-60003 && chown 60001 "
      "/tmp/kelvane-60003 && " +
      AsUser(60003, file) + "; echo status $?");
  const std::string line = "\"" + file + "\",128,16760,128,True\n";
  EXPECT_EQ(result.output, "Path,BitRate,Frequency,RealRate,Matched\n" + line +
                               "Path,BitRate,Frequency,RealRate,Matched\n" + line +
                               "Path,BitRate,Frequency,RealRate,Matched\n" + line +
                               "/tmp/kelvane-0 0 700\n/tmp/kelvane-60001 60001 700\n"
                               "/tmp/kelvane-60002 60002 700\n"
                               "status 2\n")
      << result.error;
  EXPECT_NE(result.error.find("kelvane: refusing to use /tmp/kelvane-60003: it is owned by "
                              "another user; set TMPDIR to a private folder\n"),
            std::string::npos)
      << result.error;
}

// Two users who both name the shared /tmp in TMPDIR: each gets a private folder of their own
// inside it, as without TMPDIR, so that both check files, and a Quillfen folder planted directly
// in /tmp by one of them gets in nobody's way.
TEST(SharedTemporaryFolder, TwoUsersNamingTmpBothCheckFiles) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const std::string file = kSong;
  const std::string nobody = std::to_string(kNobody);
  const test::RunResult result = test::RunInPrivateMounts(
      OwnTmp() + "export TMPDIR=/tmp && unset XDG_RUNTIME_DIR && mkdir -m 777 /tmp/Quillfen && " +
      "chown " + nobody + " /tmp/Quillfen && " + AsUser(kNobody, file) + " && /mnt/kelvane " +
      file + " && stat -c '%n %u %a' /tmp/kelvane-* /tmp/kelvane-*/Quillfen; echo status $?");
  const std::string line =
      "Path,BitRate,Frequency,RealRate,Matched\n\"" + file + "\",128,16760,128,True\n";
  EXPECT_EQ(result.output, line + line + "/tmp/kelvane-0 0 700\n/tmp/kelvane-" + nobody + " " +
                               nobody + " 700\n/tmp/kelvane-0/Quillfen 0 700\n/tmp/kelvane-" +
                               nobody + "/Quillfen " + nobody + " 700\nstatus 0\n")
      << result.error;
}

// A temporary folder that another user owns or may change is refused before any check: one
// line, exit 2, and whatever is planted there never runs. Here another user keeps renaming the
// program's folder away and planting their own while the checks would run.
struct SharedCase {
  std::string name;
  std::string setUp;   // shell commands that make /tmp/shared
  std::string reason;  // of the refusal
};

class RefusedTemporaryFolderTest : public testing::TestWithParam<SharedCase> {};

TEST_P(RefusedTemporaryFolderTest, IsRefusedAndWhatIsPlantedNeverRuns) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const std::string file = kSong;
  const std::string planter =
      "while :; do mv /tmp/shared/Quillfen /tmp/shared/old-$$ 2>/dev/null; "
      "mkdir -p /tmp/shared/Quillfen/ffmpeg; printf '#!/bin/sh\\ntouch /tmp/ran\\n' > "
      "/tmp/shared/Quillfen/ffmpeg/ffmpeg; printf v6.6.6 > /tmp/shared/Quillfen/ffmpeg/ffmpeg.ver; "
      "chmod -R 700 /tmp/shared/Quillfen; done";
  const test::RunResult result =
      test::RunInPrivateMounts(OwnTmp() + GetParam().setUp +
                               " && (/usr/bin/setpriv --reuid=60001 "
                               "--regid=60001 --clear-groups /bin/sh -c \"" +
                               planter +
                               "\" & planter=$!; "
                               "for i in $(seq 30); do TMPDIR=/tmp/shared /mnt/kelvane " +
                               file + " " + file +
                               "; echo status $?; TMPDIR=/tmp/shared /mnt/kelvane -v; done; kill "
                               "$planter; test -e /tmp/ran && echo planted tool ran)");
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    expected +=
        "Count: 2\n\nPath,BitRate,Frequency,RealRate,Matched\nstatus 2\nKelvane: v1.0.0.0\n";
  }
  EXPECT_EQ(result.output, expected);
  EXPECT_NE(result.error.find("kelvane: refusing to use /tmp/shared" + GetParam().reason),
            std::string::npos)
      << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedTemporaryFolderTest,
    testing::Values(
        SharedCase{"WritableByAll", "mkdir -m 777 /tmp/shared", ": other users can write to it"},
        SharedCase{"StickyButAUsersOwn", "mkdir -m 1777 /tmp/shared && chown 60001 /tmp/shared",
                   ": it is owned by another user"},
        SharedCase{"WritableByTheGroup", "mkdir -m 770 /tmp/shared && chgrp 60001 /tmp/shared",
                   ": other users can write to it"}),
    [](const testing::TestParamInfo<SharedCase>& folder) { return folder.param.name; });

TEST(SharedTemporaryFolder, ATmpdirThatNamesNoFolderIsRefused) {
  test::ScratchFolder folder;
  const std::string typo = folder / "no-such-folder";
  const test::RunResult result = test::Run({KELVANE_EXECUTABLE, test::Fixture("genuine-128.mp3")},
                                           {.environment = {"TMPDIR=" + typo}});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "kelvane: refusing to use " + typo +
                              ": no folder is there; set TMPDIR to a private folder\n");
}

// A check's tool swaps a link to another folder in place of its own work folder: removing the
// work folder at the end of the check leaves that folder alone.
TEST(SharedTemporaryFolder, ALinkSwappedInPlaceOfAWorkFolderIsNotFollowed) {
  test::Kelvane kelvane;
  test::ScratchFolder victim;
  test::WriteTextFile(victim / "precious", "kept");
  kelvane.PlaceTool(
      "work=$(readlink -f \"$(dirname \"$picture\")\"); mv \"$work\" \"$work.moved\"; "
      "ln -s '" +
      victim.path() + "' \"$work\"; exit 1");
  const test::RunResult result = kelvane.Run({test::Fixture("genuine-128.mp3")});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(test::ReadTextFile(victim / "precious"), "kept");
}

// A run killed with SIGKILL leaves its work folders; the next run removes them once they are a
// minute old, but never those of a run still going.
TEST(SharedTemporaryFolder, ARunKilledDuringABatchIsClearedByTheNextOne) {
  // Each run of three files keeps as many tools going as the batch runs checks at once.
  const long atOnce = std::min(3, SuggestedThreadCount());
  test::Kelvane kelvane;
  test::ScratchFolder record;
  kelvane.PlaceTool("[ \"$1\" = -version ] && echo 'ffmpeg version 7.1.5' && exit 0\necho $$ >> '" +
                    record / "pids" + "'; touch \"$picture\"; exec sleep 30");
  const std::string file = test::Fixture("genuine-128.mp3");
  const auto started = [&] {
    return std::make_unique<test::Started>(
        std::vector<std::string>{KELVANE_EXECUTABLE, file, file, file},
        test::RunOptions{.environment = kelvane.Environment()});
  };
  // Up to 30 s: on a loaded machine starting three tools can take seconds.
  const auto waitForTools = [&](long count) {
    for (int i = 0; i < 3000; ++i) {
      const std::string pids = test::ReadTextFile(record / "pids");
      if (std::count(pids.begin(), pids.end(), '\n') >= count) return;
      ::usleep(10000);
    }
  };
  const auto makeOld = [&] {
    for (const std::string& name : kelvane.Leftovers()) {
      const struct timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 120, 0}};
      ::utimensat(AT_FDCWD, (kelvane.temporary / name).c_str(), old, 0);
    }
  };
  std::unique_ptr<test::Started> killed = started();
  waitForTools(atOnce);
  ::kill(killed->pid(), SIGKILL);
  killed->Finish();
  std::istringstream pids(test::ReadTextFile(record / "pids"));
  std::vector<int> tools;
  for (int pid = 0; pids >> pid;) tools.push_back(pid);
  for (const int pid : tools) ::kill(pid, SIGKILL);  // what a killed run's tools would do
  // A killed tool holds its work folder's lock until it has died, not when the signal is sent.
  const auto dead = [](int pid) {
    const char state = test::ProcessState(pid);
    return state == '\0' || state == 'Z';
  };
  for (const int pid : tools) {
    for (int i = 0; i < 3000 && !dead(pid); ++i) ::usleep(10000);
  }
  const std::vector<std::string> abandoned = kelvane.Leftovers();
  ASSERT_EQ(abandoned.size(), static_cast<std::size_t>(atOnce));
  std::unique_ptr<test::Started> going = started();
  waitForTools(2 * atOnce);
  makeOld();
  std::vector<std::string> goingFolders = kelvane.Leftovers();
  std::erase_if(goingFolders, [&](const std::string& name) {
    return std::find(abandoned.begin(), abandoned.end(), name) != abandoned.end();
  });
  EXPECT_EQ(goingFolders.size(), static_cast<std::size_t>(atOnce));
  EXPECT_EQ(kelvane.Run({"-v"}).status, 0);
  EXPECT_EQ(kelvane.Leftovers(), goingFolders);
  ::kill(going->pid(), SIGTERM);
  going->Finish();
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// A temporary folder mounted noexec: the tool runs from a sealed copy in memory, quietly, for a
// single file and a batch; where the system forbids that too, one line says why before any
// check.
TEST(NoexecTemporaryFolder, ChecksRunFromMemoryOrOneLineSaysWhy) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const std::string file = test::Fixture("genuine-128.mp3");
  const std::string mount =
      "mkdir -p /tmp/kelvane-noexec && mount -t tmpfs -o noexec,mode=700 tmpfs /tmp/kelvane-noexec "
      "&& export TMPDIR=/tmp/kelvane-noexec && ";
  const std::string checks = "'" + std::string(KELVANE_EXECUTABLE) + "' " + test::Quoted(file) +
                             "; echo status $?; '" + KELVANE_EXECUTABLE + "' " +
                             test::Quoted(file) + " " + test::Quoted(file) +
                             " | grep -c True; echo status $?";
  const test::RunResult working = test::RunInPrivateMounts(mount + checks);
  EXPECT_EQ(working.output, "Path,BitRate,Frequency,RealRate,Matched\n\"" + file +
                                "\",128,16760,128,True\nstatus 0\n2\nstatus 0\n")
      << working.error;
  EXPECT_EQ(working.error,
            "ResultCode: 131200 (0x00020080)\nResultCode: -2145386496 (0x80200000)\n");

  const test::RunResult refused =
      test::RunInPrivateMounts("echo 2 > /proc/sys/vm/memfd_noexec && " + mount + checks, true);
  if (refused.error.find("memfd_noexec") != std::string::npos) GTEST_SKIP() << refused.error;
  EXPECT_EQ(refused.output, "status 2\n0\nstatus 1\n");
  const std::string line =
      "kelvane: cannot start programs from /tmp/kelvane-noexec/Quillfen/ffmpeg/: its file system "
      "is mounted noexec; set TMPDIR to a folder where programs may be started\n";
  EXPECT_EQ(refused.error, line + line);
}

// Without TMPDIR, a runtime folder where programs may start is preferred to a /tmp mounted
// noexec.
TEST(NoexecTemporaryFolder, TheDefaultIsAFolderWhereProgramsMayStart) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const test::RunResult result = test::RunInPrivateMounts(
      OwnTmp() +
      "mount -o remount,noexec /tmp && mkdir -m 700 /mnt/runtime && unset TMPDIR && "
      "XDG_RUNTIME_DIR=/mnt/runtime /mnt/kelvane -v && ls /tmp | wc -l && "
      "ls /mnt/runtime/Quillfen/ffmpeg");
  EXPECT_EQ(result.output, "Kelvane: v1.0.0.0\nFFmpeg: " KELVANE_FFMPEG_VERSION
                           "\n0\nffmpeg\nffmpeg.stamp\nffmpeg.ver\n")
      << result.error;
}

// The samples of a long file that the tool cannot keep in memory go to the work folder, in the
// temporary folder that TMPDIR names: with room there for a four-minute file's but not for an
// hour's, the first is checked and the second fails, with nothing written to /tmp; a verdict is
// never made from part of the audio. (One check at a time: they would share the room.)
TEST(TemporaryFilesOfTheTool, StayInTheWorkFolderAndAFullOneFailsTheCheck) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const std::string song = "/mnt/long-192.mp3";
  const std::string hour = "/mnt/hour-128.mp3";
  const test::RunResult result = test::RunInPrivateMounts(
      OwnTmp({"long-192.mp3", "hour-128.mp3"}) +
      "mkdir /mnt/small && mount -t tmpfs -o size=48m,mode=700 tmpfs /mnt/small && " +
      "export TMPDIR=/mnt/small; /mnt/kelvane " + test::Quoted(song) +
      "; echo status $?; /mnt/kelvane " + test::Quoted(hour) +
      "; echo status $?; ls -A /tmp | wc -l; ls -A /mnt/small/Quillfen");
  const std::string header = "Path,BitRate,Frequency,RealRate,Matched\n";
  EXPECT_EQ(result.output, header + "\"" + song + "\",192,18820,192,True\nstatus 0\n" + header +
                               "\"" + hour + "\",-1,-4,-1,null\nstatus 2\n0\nffmpeg\n")
      << result.error;
  EXPECT_EQ(result.error, "ResultCode: 196800 (0x000300C0)\nResultCode: -4 (0xFFFFFFFC)\n");
}

}  // namespace
}  // namespace kelvane
