# Run by cpack after the .deb is made (CPACK_POST_BUILD_SCRIPTS): removes the entry of the
# folder /opt itself from the package's data, so the package owns /opt/fedatos and what is in
# it, never /opt. A .deb is an ar archive of debian-binary, control.tar.* and data.tar.*, in
# that order; only data.tar.* changes.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(carpeta ${deb} DIRECTORY)
  set(trabajo ${carpeta}/sin-opt)
  file(REMOVE_RECURSE ${trabajo})
  file(MAKE_DIRECTORY ${trabajo})
  execute_process(COMMAND ar x ${deb} WORKING_DIRECTORY ${trabajo} RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "No se pudo abrir ${deb} con ar")
  endif()
  file(GLOB control RELATIVE ${trabajo} ${trabajo}/control.tar.*)
  file(GLOB datos RELATIVE ${trabajo} ${trabajo}/data.tar.gz)
  if(NOT control OR NOT datos)
    message(FATAL_ERROR "${deb}: se esperaba data.tar.gz (CPACK_DEBIAN_COMPRESSION_TYPE gzip)")
  endif()
  execute_process(COMMAND gzip -d data.tar.gz WORKING_DIRECTORY ${trabajo} RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${deb}: no se pudo descomprimir data.tar.gz")
  endif()
  # The data is unpacked and packed again from the list of its entries, in their order, less
  # ./opt/ (tar --delete loses entries of these archives).
  execute_process(COMMAND tar -tf data.tar WORKING_DIRECTORY ${trabajo} RESULT_VARIABLE r
                  OUTPUT_VARIABLE lista)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${deb}: no se pudo leer data.tar")
  endif()
  string(REGEX REPLACE "(^|\n)\\./opt/\n" "\\1" lista "${lista}")
  file(WRITE ${trabajo}/lista "${lista}")
  file(MAKE_DIRECTORY ${trabajo}/datos)
  execute_process(COMMAND tar -xpf ../data.tar WORKING_DIRECTORY ${trabajo}/datos
                  RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${deb}: no se pudo desempacar data.tar")
  endif()
  file(REMOVE ${trabajo}/data.tar)
  execute_process(
    COMMAND tar --format=gnu --owner=root:0 --group=root:0 --no-recursion
            -C datos -cf data.tar -T lista
    WORKING_DIRECTORY ${trabajo} RESULT_VARIABLE r ERROR_VARIABLE e)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${deb}: no se pudo rehacer data.tar (${e})")
  endif()
  execute_process(COMMAND gzip -n -9 data.tar WORKING_DIRECTORY ${trabajo} RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${deb}: no se pudo comprimir data.tar")
  endif()
  file(REMOVE ${deb})
  execute_process(COMMAND ar rcD ${deb} debian-binary ${control} data.tar.gz
                  WORKING_DIRECTORY ${trabajo} RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "No se pudo rehacer ${deb} con ar")
  endif()
  file(REMOVE_RECURSE ${trabajo})
endforeach()
