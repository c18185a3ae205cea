# Sourced by the tests that configure and build a whole project of a
# player's own from scratch. Where the machine has ccache, such a project
# compiles through it, into one cache in the suite's build tree beside the
# projects: the stage that runs the whole suite again on the same tree, with
# another player in build/agent, then compiles none of the kit's files anew,
# which were half of that stage's CPU. The projects are still configured,
# linked and played every time, and ccache hands back only what the same
# compiler made of the same preprocessed source with the same options.
#   use_compiler_cache DIR: the cache in DIR, for CMake's configure
use_compiler_cache() {
  command -v ccache >/dev/null || return 0
  export CCACHE_DIR=$1 CMAKE_CXX_COMPILER_LAUNCHER=ccache
}
