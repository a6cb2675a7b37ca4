# Host tool that compiles files into the program.
add_executable(einbetten ${PROJECT_SOURCE_DIR}/werkzeuge/einbetten.cpp)
target_link_libraries(einbetten PRIVATE ZLIB::ZLIB)
# The generator runs at build time; sanitizers would only slow it down.
set_target_properties(einbetten PROPERTIES EXCLUDE_FROM_ALL TRUE)

# vilm_einbetten(<out.cpp> <function> <COMPRESS 0|1> <BASE dir> FILES rel...)
function(vilm_einbetten out funktion komprimieren basis)
  set(abs)
  foreach(f IN LISTS ARGN)
    list(APPEND abs "${basis}/${f}")
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND einbetten ${out} ${funktion} ${komprimieren} ${basis} ${ARGN}
    DEPENDS einbetten ${abs}
    COMMENT "Embedding ${funktion}"
    VERBATIM)
endfunction()
