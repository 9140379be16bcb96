# ccache as the compiler launcher, set up by the project rather than the user's ccache.conf.
#
# The launcher makes ccache hash paths relative to the source tree, and the debug information
# names the source tree ".", so the object of a source compiled alone is the same in every checkout
# and a build in another folder hits the cache. A unity batch names its sources by absolute path
# (CMake writes it so), so batches are shared only between builds of one checkout. Each build
# folder logs its own ccache results in ccache-stats.log
# (`CCACHE_STATSLOG=<build>/ccache-stats.log ccache --show-log-stats`).

find_program(MIREL_CCACHE ccache)
if(MIREL_CCACHE)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/ccache-launcher.sh.in"
                 "${PROJECT_BINARY_DIR}/ccache-launcher.sh"
                 @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${PROJECT_BINARY_DIR}/ccache-launcher.sh")
  add_compile_options("-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.")
endif()
