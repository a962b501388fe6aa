# Provides KELVANE_FFMPEG_IMAGE, the FFmpeg executable that Kelvane embeds, its release
# KELVANE_FFMPEG_VERSION, and the target kelvane_ffmpeg_image that produces it.
#
# By default FFmpeg is built here, once per build folder, from the source that scripts/setup
# fetches. Outside Debian, name a source tree or tarball with KELVANE_FFMPEG_SOURCE, or an
# existing FFmpeg executable with KELVANE_FFMPEG_EXECUTABLE.
find_package(Threads REQUIRED)
include(ExternalProject)

set(KELVANE_FFMPEG_EXECUTABLE "" CACHE FILEPATH
  "An existing FFmpeg executable to embed instead of building one")
set(KELVANE_FFMPEG_SOURCE "" CACHE PATH
  "FFmpeg 7.1 source tree or tarball to build the embedded FFmpeg from")

# Where the embedded FFmpeg is, for scripts: the file ffmpeg-executable in the build folder.
function(kelvane_note_ffmpeg image version origin)
  message(STATUS "Embedding FFmpeg ${version} (${origin})")
  set(KELVANE_FFMPEG_VERSION "${version}" PARENT_SCOPE)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/ffmpeg-executable CONTENT "${image}\n")
endfunction()

if(KELVANE_FFMPEG_EXECUTABLE)
  if(NOT EXISTS "${KELVANE_FFMPEG_EXECUTABLE}")
    message(FATAL_ERROR "KELVANE_FFMPEG_EXECUTABLE: no file at ${KELVANE_FFMPEG_EXECUTABLE}")
  endif()
  set(KELVANE_FFMPEG_IMAGE "${KELVANE_FFMPEG_EXECUTABLE}")
  # Its version from the version line; an executable for another system says "unknown".
  execute_process(COMMAND "${KELVANE_FFMPEG_EXECUTABLE}" -version OUTPUT_VARIABLE version_line
    ERROR_QUIET RESULT_VARIABLE failed)
  set(version unknown)
  if(NOT failed AND version_line MATCHES "^ffmpeg version ([0-9.]+)")
    set(version "${CMAKE_MATCH_1}")
  endif()
  kelvane_note_ffmpeg("${KELVANE_FFMPEG_IMAGE}" "${version}" "${KELVANE_FFMPEG_EXECUTABLE}")
  add_custom_target(kelvane_ffmpeg_image)
  return()
endif()

if(NOT KELVANE_FFMPEG_SOURCE)
  if(DEFINED ENV{KELVANE_CACHE})
    set(cache_dir "$ENV{KELVANE_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(cache_dir "$ENV{XDG_CACHE_HOME}/kelvane")
  else()
    set(cache_dir "$ENV{HOME}/.cache/kelvane")
  endif()
  file(GLOB tarballs "${cache_dir}/ffmpeg-source/ffmpeg_7.1*.orig.tar.*")
  list(FILTER tarballs EXCLUDE REGEX "\\.asc$")
  list(SORT tarballs COMPARE NATURAL ORDER DESCENDING)
  list(GET tarballs 0 KELVANE_FFMPEG_SOURCE)
  if(NOT KELVANE_FFMPEG_SOURCE)
    message(FATAL_ERROR
      "No FFmpeg 7.1 source found in ${cache_dir}/ffmpeg-source. Run scripts/setup, or set "
      "KELVANE_FFMPEG_SOURCE to an FFmpeg source tree or tarball, or KELVANE_FFMPEG_EXECUTABLE "
      "to an FFmpeg executable.")
  endif()
  set(KELVANE_FFMPEG_SOURCE "${KELVANE_FFMPEG_SOURCE}" CACHE PATH
    "FFmpeg 7.1 source tree or tarball to build the embedded FFmpeg from" FORCE)
endif()

# The release, from the source: a tree's RELEASE file, or the tarball's name.
if(IS_DIRECTORY "${KELVANE_FFMPEG_SOURCE}")
  file(STRINGS "${KELVANE_FFMPEG_SOURCE}/RELEASE" release LIMIT_COUNT 1)
elseif(KELVANE_FFMPEG_SOURCE MATCHES "ffmpeg[_-]([0-9.]+[0-9])")
  set(release "${CMAKE_MATCH_1}")
else()
  set(release unknown)
endif()

# The patch series is applied to a copy of the release, never to the tree that was named.
if(IS_DIRECTORY "${KELVANE_FFMPEG_SOURCE}")
  set(source_args DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E copy_directory "${KELVANE_FFMPEG_SOURCE}"
    <SOURCE_DIR>)
else()
  set(source_args URL "${KELVANE_FFMPEG_SOURCE}" DOWNLOAD_EXTRACT_TIMESTAMP ON)
endif()
set(patch_folder ${CMAKE_CURRENT_LIST_DIR}/../resources/ffmpeg-patches)
file(GLOB patch_files ${patch_folder}/*.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_files})

# Only the components a check uses: the file and descriptor protocols, the MPEG audio demuxer
# with the decoders of Layers I, II and III, the demuxers, parsers and decoders of the other
# formats kelvane-spectrum reads (FLAC, WAV, AIFF, MP4, Ogg, WavPack), the
# spectrum picture filter with the grey conversion, and the BMP encoder with the image muxer.
# FFmpeg's own optimisation (-O3) is kept: no other build measured faster (docs/performance.md).
# bench/run builds its variants from the same list.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/FfmpegConfigure.txt KELVANE_FFMPEG_CONFIGURE_FLAGS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/FfmpegConfigure.txt)

set(executable ffmpeg)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL Linux)
  list(APPEND KELVANE_FFMPEG_CONFIGURE_FLAGS --enable-cross-compile
    --arch=${CMAKE_SYSTEM_PROCESSOR} --target-os=linux --cross-prefix=${CMAKE_SYSTEM_PROCESSOR}-linux-gnu-)
endif()
if(WIN32)
  list(APPEND KELVANE_FFMPEG_CONFIGURE_FLAGS --target-os=mingw32 --arch=x86_64
    --cross-prefix=x86_64-w64-mingw32-)
  set(executable ffmpeg.exe)
endif()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
find_program(MAKE_PROGRAM NAMES make gmake REQUIRED)
# One FFmpeg build: `name` in its own folder, with the patch step given (or none).
function(kelvane_add_ffmpeg name)
  ExternalProject_Add(${name}
    ${source_args}
    PREFIX ${CMAKE_BINARY_DIR}/${name}
    ${ARGN}
    # FFmpeg's configure refuses a source path with a blank in it, unless the source is "src" in
    # the build folder: so it is, through a link, and a clone may lie on a path with spaces.
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -E create_symlink <SOURCE_DIR> src
      COMMAND src/configure ${KELVANE_FFMPEG_CONFIGURE_FLAGS}
    # No folder's path in what is built (FFmpeg's own make variable, kept out of its
    # configuration string), so that the same source gives the same executable in any folder.
    # The build folder is quoted for the shell of make's recipes.
    BUILD_COMMAND ${MAKE_PROGRAM} -j${cores}
      "ECFLAGS=-ffile-prefix-map=src=ffmpeg -ffile-prefix-map='<BINARY_DIR>'=ffmpeg-build"
      ${executable}
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS <BINARY_DIR>/${executable} <BINARY_DIR>/libavutil/libavutil.a
      <BINARY_DIR>/libavcodec/libavcodec.a <BINARY_DIR>/fftools/thread_queue.o
      <BINARY_DIR>/fftools/objpool.o
    LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
endfunction()

# The same with Kelvane's patch series. Built natively, its tables (the MPEG audio decoders'
# powers of 4/3, the CRCs and the like) are computed as it is built, by the same C library that
# would compute them as each check starts: a 5 s check's CPU time 1.2 ms less
# (docs/performance.md). A cross build leaves them to the target's library at run time, as the
# release does.
function(kelvane_add_patched_ffmpeg name)
  if(NOT CMAKE_CROSSCOMPILING)
    list(APPEND KELVANE_FFMPEG_CONFIGURE_FLAGS --enable-hardcoded-tables)
  endif()
  kelvane_add_ffmpeg(${name} ${ARGN}
    PATCH_COMMAND ${CMAKE_COMMAND} -DPATCHES=${patch_folder} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ApplyPatches.cmake)
  # A changed patch series is applied to a fresh copy of the release.
  ExternalProject_Add_StepDependencies(${name} download ${patch_files})
endfunction()

# The embedded build takes its allocator from jemalloc, linked in, where the build machine has
# Debian's static library (a cross build keeps the target's C library). FFmpeg asks for every
# block aligned for vectors, which glibc serves on its slow path, past its per-thread caches, and
# the decoder's frames and packets are freed in other threads than the one that made them:
# jemalloc makes a four-minute check's single decoding thread, the serial part, faster
# (docs/performance.md). The other builds (the release for the identity tests, the dynamic one
# whose allocator the allocation-failure sweep replaces) keep the C library's.
if(NOT CMAKE_CROSSCOMPILING)
  find_library(KELVANE_JEMALLOC NAMES libjemalloc.a)
  if(NOT KELVANE_JEMALLOC)
    message(STATUS "No static jemalloc (Debian's libjemalloc-dev): the embedded FFmpeg uses the "
      "C library's allocator")
  endif()
endif()
function(kelvane_add_embedded_ffmpeg name)
  if(KELVANE_JEMALLOC)
    list(APPEND KELVANE_FFMPEG_CONFIGURE_FLAGS "--extra-libs=${KELVANE_JEMALLOC} -lm -pthread")
  endif()
  kelvane_add_patched_ffmpeg(${name})
endfunction()
kelvane_add_embedded_ffmpeg(ffmpeg)
ExternalProject_Get_Property(ffmpeg SOURCE_DIR BINARY_DIR)
set(KELVANE_FFMPEG_IMAGE "${BINARY_DIR}/${executable}")
# The patched source and build, for the test that links the patched libavutil.
set(KELVANE_FFMPEG_SOURCE_DIR "${SOURCE_DIR}")
set(KELVANE_FFMPEG_BUILD_DIR "${BINARY_DIR}")
kelvane_note_ffmpeg("${KELVANE_FFMPEG_IMAGE}" "${release}" "${KELVANE_FFMPEG_SOURCE}")
add_custom_target(kelvane_ffmpeg_image DEPENDS ffmpeg)

# The same release, components and flags without the patch series, for the test that the
# patched build renders the same pictures (where the tests can run it: here, or under Wine).
if(BUILD_TESTING AND (NOT CMAKE_CROSSCOMPILING OR WIN32))
  kelvane_add_ffmpeg(ffmpeg_unpatched EXCLUDE_FROM_ALL ON)
  ExternalProject_Get_Property(ffmpeg_unpatched SOURCE_DIR BINARY_DIR)
  set(KELVANE_UNPATCHED_FFMPEG "${BINARY_DIR}/${executable}")
  # Its source and build, for the test that compares the patched libavutil's results with its.
  set(KELVANE_UNPATCHED_FFMPEG_SOURCE_DIR "${SOURCE_DIR}")
  set(KELVANE_UNPATCHED_FFMPEG_BUILD_DIR "${BINARY_DIR}")
endif()

# For the allocation-failure sweep: the same components and patches, linked against the system's C
# library so that an allocator that fails on request can be preloaded into it. It also has the
# video spectrum filter, which shares the picture filter's code, so that a test can run both, and
# the hashes of decoded frames, for the test that decoding in segments gives the same samples.
function(kelvane_add_dynamic_ffmpeg name)
  list(REMOVE_ITEM KELVANE_FFMPEG_CONFIGURE_FLAGS --extra-ldflags=-static)
  list(TRANSFORM KELVANE_FFMPEG_CONFIGURE_FLAGS REPLACE "^(--enable-filter=.+)$" "\\1,showspectrum")
  list(TRANSFORM KELVANE_FFMPEG_CONFIGURE_FLAGS REPLACE "^(--enable-muxer=.+)$" "\\1,framemd5")
  list(TRANSFORM KELVANE_FFMPEG_CONFIGURE_FLAGS REPLACE "^(--enable-encoder=.+)$" "\\1,pcm_f32le")
  kelvane_add_patched_ffmpeg(${name} ${ARGN})
endfunction()
if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  kelvane_add_dynamic_ffmpeg(ffmpeg_dynamic EXCLUDE_FROM_ALL ON)
  ExternalProject_Get_Property(ffmpeg_dynamic BINARY_DIR)
  set(KELVANE_DYNAMIC_FFMPEG "${BINARY_DIR}/${executable}")
endif()
