# libarchive for the macOS bundle. The system's own copy has no headers in the SDK and Homebrew's
# pulls in half a dozen compressors, so the program links a static one built here from a pinned
# source release: gzip and zip/deflate only (zlib from the SDK), no other compressors, no iconv,
# XML or crypto libraries, at the program's deployment target and architecture.
#
# Script mode fetches the release and checks it (the macOS CI job does this, nothing else):
#   cmake -DZIEL=<folder> -P cmake/MacosLibarchive.cmake
# then configure with -DVILM_LIBARCHIVE_ARCHIV=<folder>/libarchive-<version>.tar.xz.
set(VILM_LIBARCHIVE_VERSION "3.8.11")
set(VILM_LIBARCHIVE_SHA256 "a3dc0872b1b39da34dc18ef1b944f0f11ffd37425d70ae04be679279f1cf43d2")
set(VILM_LIBARCHIVE_DATEI "libarchive-${VILM_LIBARCHIVE_VERSION}.tar.xz")
set(VILM_LIBARCHIVE_URL "https://www.libarchive.org/downloads/${VILM_LIBARCHIVE_DATEI}")

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT ZIEL)
    message(FATAL_ERROR "usage: cmake -DZIEL=<folder> -P ${CMAKE_SCRIPT_MODE_FILE}")
  endif()
  file(DOWNLOAD ${VILM_LIBARCHIVE_URL} ${ZIEL}/${VILM_LIBARCHIVE_DATEI}
       EXPECTED_HASH SHA256=${VILM_LIBARCHIVE_SHA256} TLS_VERIFY ON STATUS stand)
  list(GET stand 0 code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "Download of ${VILM_LIBARCHIVE_URL} failed: ${stand}")
  endif()
  message(STATUS "${ZIEL}/${VILM_LIBARCHIVE_DATEI}")
  return()
endif()

set(VILM_LIBARCHIVE_ARCHIV "" CACHE FILEPATH "The source release ${VILM_LIBARCHIVE_DATEI}")
if(NOT EXISTS "${VILM_LIBARCHIVE_ARCHIV}")
  message(FATAL_ERROR
    "macOS builds link libarchive ${VILM_LIBARCHIVE_VERSION} built from source. Fetch it with\n"
    "  cmake -DZIEL=<folder> -P ${CMAKE_CURRENT_LIST_FILE}\n"
    "and configure with -DVILM_LIBARCHIVE_ARCHIV=<folder>/${VILM_LIBARCHIVE_DATEI}")
endif()
file(SHA256 "${VILM_LIBARCHIVE_ARCHIV}" vilm_libarchive_ist)
if(NOT vilm_libarchive_ist STREQUAL VILM_LIBARCHIVE_SHA256)
  message(FATAL_ERROR "${VILM_LIBARCHIVE_ARCHIV}: SHA-256 ${vilm_libarchive_ist}, "
                      "expected ${VILM_LIBARCHIVE_SHA256}")
endif()

set(vilm_la_basis ${CMAKE_BINARY_DIR}/libarchive)
set(vilm_la_ziel ${vilm_la_basis}/installiert)
# Built once per release, target and architecture; a changed pin or target builds it afresh.
string(SHA256 vilm_la_marke
       "${VILM_LIBARCHIVE_SHA256};${CMAKE_OSX_DEPLOYMENT_TARGET};${CMAKE_OSX_ARCHITECTURES};${CMAKE_OSX_SYSROOT}")
if(NOT EXISTS ${vilm_la_ziel}/${vilm_la_marke})
  message(STATUS "Building libarchive ${VILM_LIBARCHIVE_VERSION} (static, gzip + zip)")
  file(REMOVE_RECURSE ${vilm_la_basis})
  file(ARCHIVE_EXTRACT INPUT "${VILM_LIBARCHIVE_ARCHIV}" DESTINATION ${vilm_la_basis}/quelle)
  set(vilm_la_schalter)
  foreach(aus MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO LZMA ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX
              PCRE2POSIX LIBGCC CNG ACL XATTR ICONV TAR CPIO CAT UNZIP TEST WERROR)
    list(APPEND vilm_la_schalter -DENABLE_${aus}=OFF)
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${vilm_la_basis}/quelle/libarchive-${VILM_LIBARCHIVE_VERSION}
            -B ${vilm_la_basis}/bau -G ${CMAKE_GENERATOR}
            -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
            -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
            -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${vilm_la_ziel}
            -DCMAKE_OSX_DEPLOYMENT_TARGET=${CMAKE_OSX_DEPLOYMENT_TARGET}
            -DCMAKE_OSX_ARCHITECTURES=${CMAKE_OSX_ARCHITECTURES}
            -DCMAKE_OSX_SYSROOT=${CMAKE_OSX_SYSROOT}
            # The zlib the program links (the SDK's), never another copy.
            -DZLIB_INCLUDE_DIR=${ZLIB_INCLUDE_DIRS} -DZLIB_LIBRARY=${ZLIB_LIBRARIES}
            -DBUILD_SHARED_LIBS=OFF -DENABLE_ZLIB=ON -DENABLE_INSTALL=ON ${vilm_la_schalter}
    RESULT_VARIABLE vilm_la_ergebnis)
  if(vilm_la_ergebnis EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${vilm_la_basis}/bau --target install
                    RESULT_VARIABLE vilm_la_ergebnis)
  endif()
  if(NOT vilm_la_ergebnis EQUAL 0)
    message(FATAL_ERROR "Building libarchive failed (${vilm_la_ergebnis})")
  endif()
  file(TOUCH ${vilm_la_ziel}/${vilm_la_marke})
endif()
set(LibArchive_INCLUDE_DIR ${vilm_la_ziel}/include CACHE PATH "libarchive headers" FORCE)
set(LibArchive_LIBRARY ${vilm_la_ziel}/lib/libarchive.a CACHE FILEPATH "static libarchive" FORCE)
