# COM server libraries.

# orvelle_add_com_server(<name> SOURCES <files...> [COM <helpers>] [LIBS <targets...>])
#
# A COM server: a MODULE library (hidden visibility, as everything here) that
# links the COM helpers (compat_com, or the build of them that COM names) and
# exports exactly DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
# DllUnregisterServer in every build type. Visibility alone does not hold
# that: without optimisation the compiler leaves inline functions of the
# standard library out of line with default visibility, so the linker's
# version script (ComServer.map) decides.
function(orvelle_add_com_server name)
  cmake_parse_arguments(S "" "COM" "SOURCES;LIBS" ${ARGN})
  if(NOT S_COM)
    set(S_COM compat_com)
  endif()
  set(map ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ComServer.map)
  add_library(${name} MODULE ${S_SOURCES})
  target_link_libraries(${name} PRIVATE ${S_COM} ${S_LIBS})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
