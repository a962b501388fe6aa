# Writes a header naming the embedded FFmpeg image by its SHA-256, so that a program can tell the
# tool it wrote from one that another build wrote. Run as:
#   cmake -DIMAGE=<executable> -DOUTPUT=<header> -P ImageStamp.cmake
file(SHA256 "${IMAGE}" digest)
set(content "// Written by the build from the embedded FFmpeg image.\n#pragma once\n#define KELVANE_FFMPEG_IMAGE_STAMP \"${digest}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT content STREQUAL "${old}")
  file(WRITE "${OUTPUT}" "${content}")
endif()
