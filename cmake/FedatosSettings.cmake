# The one place that sets the language standard, warnings and Qt's strict flags for every target.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# scripts/test and scripts/package turn this on: what they build has no warning at all.
option(FEDATOS_WERROR "Make every compiler warning an error" OFF)

# Applied by every add_* of the project through fedatos_target_defaults(). Third-party headers
# (Qt, FFmpeg, OpenSSL) come in as system includes, so these flags judge our code only.
function(fedatos_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:CXX>:-Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual
                              -Wold-style-cast>)
  if(FEDATOS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER QT_NO_FOREACH
    # Q_SIGNALS, Q_SLOTS and Q_EMIT only: "signals", "slots" and "emit" stay plain words.
    QT_NO_KEYWORDS
    # A connect whose signal argument narrows into the slot's (qint64 into int) does not build.
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    # A QList iterator is never made from a raw pointer (Qt 6's name for Qt 5's
    # QT_STRICT_ITERATORS, which Qt 6 no longer reads; 6.6 turns it on by itself).
    QT_STRICT_QLIST_ITERATORS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    FEDATOS_VERSION="${PROJECT_VERSION}")
endfunction()

# Every binary of ours carries this marker; VersionDeArchivo reads it back from the file.
set(FEDATOS_MARCA_VERSION_C ${CMAKE_BINARY_DIR}/generated/marca_version.c)
file(WRITE ${FEDATOS_MARCA_VERSION_C}.in
  "__attribute__((used)) const char fedatos_marca_version[] = \"@@KVN-VERSION@@${PROJECT_VERSION}@@\";\n")
configure_file(${FEDATOS_MARCA_VERSION_C}.in ${FEDATOS_MARCA_VERSION_C} COPYONLY)
function(fedatos_add_version_marker target)
  target_sources(${target} PRIVATE ${FEDATOS_MARCA_VERSION_C})
endfunction()
