#include "spectrum/PictureFile.h"

#include <gtest/gtest.h>

#include <cctype>

#include "spectrum/FolderReport.h"

namespace kelvane {
namespace {

struct NumberedCase {
  std::string name;
  int number;
  std::string numbered;
};

class NumberedNameTest : public testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedNameTest, PutsTheNumberBeforeTheEnding) {
  EXPECT_EQ(NumberedName(GetParam().name, GetParam().number), GetParam().numbered);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberedNameTest,
                         testing::Values(NumberedCase{"song.mp3.png", 1, "song.mp3.png"},
                                         NumberedCase{"song.mp3.png", 2, "song.mp3-2.png"},
                                         NumberedCase{"song.mp3.png", 1000, "song.mp3-1000.png"},
                                         NumberedCase{"no-ending", 3, "no-ending-3"}));

struct NamesCase {
  std::size_t item;
  std::string path;
  std::string picture;
};

class PictureNamesTest : public testing::TestWithParam<NamesCase> {};

TEST_P(PictureNamesTest, AreSafeAnywhereAndApartForEveryFile) {
  const PictureNames names = PictureNamesOf(GetParam().item, GetParam().path);
  EXPECT_EQ(names.picture, GetParam().picture + ".png");
  EXPECT_EQ(names.thumbnail, GetParam().picture + ".thumb.png");
  // A later run knows them as the report's own.
  EXPECT_TRUE(IsPictureName(names.picture));
  EXPECT_TRUE(IsPictureName(names.thumbnail));
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureNamesTest,
                         testing::Values(NamesCase{0, "music/song.mp3", "00001-song"},
                                         NamesCase{41, "music/Song.MP3", "00042-Song"},
                                         NamesCase{0, "a/<b>&\"q\" 'x'\nline.mp3",
                                                   "00001-_b___q___x__line"},
                                         NamesCase{0, "../..mp3", "00001-."},
                                         NamesCase{99999, "x/Ærø.mp3", "100000-__r__"},
                                         NamesCase{2, "m/" + std::string(80, 'a') + ".mp3",
                                                   "00003-" + std::string(48, 'a')}));

// Names that a report never gives its pictures: a later run leaves a folder with one of them
// alone.
class NotAPictureNameTest : public testing::TestWithParam<std::string> {};

TEST_P(NotAPictureNameTest, IsNotTakenForAPicture) { EXPECT_FALSE(IsPictureName(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Names, NotAPictureNameTest,
                         testing::Values("index.html", "song.png", "0001-song.png", "00001song.png",
                                         "00001-song.PNG", "00001-song.png.txt",
                                         "00001-my song.png", "00001-\xC3\xA6.png", "-00001-a.png",
                                         "00001-" + std::string(49, 'a') + ".png"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kelvane
