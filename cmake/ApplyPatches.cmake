# Applies Kelvane's patch series to the unchanged FFmpeg release in the current folder, in the
# order of the file names. Run by the build with: cmake -DPATCHES=<folder> -P ApplyPatches.cmake
# The files are git format-patch's, but patch applies them without a repository or an identity,
# in an unpacked tarball too; like git am it takes no hunk whose context differs (no fuzz) and
# leaves no backup files. tests/e2e/patch-series checks that git am gives the same tree.
file(GLOB patches "${PATCHES}/*.patch")
list(SORT patches)
find_program(PATCH_PROGRAM patch REQUIRED)
foreach(patch IN LISTS patches)
  execute_process(COMMAND ${PATCH_PROGRAM} -p1 --forward --batch --quiet --fuzz=0
    --no-backup-if-mismatch -i ${patch}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "The FFmpeg patch ${patch} does not apply")
  endif()
endforeach()
