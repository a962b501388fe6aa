# Applies Kelvane's patch series to the unchanged FFmpeg release in the current folder, in the
# order of the file names. Run by the build with: cmake -DPATCHES=<folder> -P ApplyPatches.cmake
file(GLOB patches "${PATCHES}/*.patch")
list(SORT patches)
find_program(PATCH_PROGRAM patch REQUIRED)
foreach(patch IN LISTS patches)
  execute_process(COMMAND ${PATCH_PROGRAM} -p1 --forward --batch --quiet -i ${patch}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "The FFmpeg patch ${patch} does not apply")
  endif()
endforeach()
