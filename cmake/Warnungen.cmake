# vilm_warnungen(<target>...): the warnings our own code compiles with, kept in this one place.
# The tests' own code too; fuzzers, benchmarks and the embedding tool go without them.
function(vilm_warnungen)
  foreach(ziel IN LISTS ARGN)
    target_compile_options(${ziel} PRIVATE -Wall -Wextra)
  endforeach()
endfunction()
