# Turns the built page into C++: every file of the page folder is gzipped and written as a byte array, and the
# bridge script is written beside them uncompressed. Run at build time with
#   -DPAGE_DIR=<page build folder> -DBRIDGE_SCRIPT=<bridge script> -DWORK_DIR=<scratch folder> -DOUTPUT=<file.cpp>

cmake_policy(VERSION 3.25)

file(GLOB_RECURSE page_files RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(SORT page_files)
if(NOT "index.html" IN_LIST page_files)
  message(FATAL_ERROR "The page build in ${PAGE_DIR} has no index.html")
endif()

function(bytes_as_array path out_var)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${hex}")
  set(${out_var} "${array}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(arrays "")
set(entries "")
set(index 0)
foreach(relative IN LISTS page_files)
  set(compressed "${WORK_DIR}/asset_${index}.gz")
  # The archive keeps only the file's bytes with the raw format; run from the page folder so no path leaks in.
  file(ARCHIVE_CREATE OUTPUT "${compressed}" PATHS "${PAGE_DIR}/${relative}" FORMAT raw COMPRESSION GZip
       COMPRESSION_LEVEL 9)
  bytes_as_array("${compressed}" array)
  string(APPEND arrays "const unsigned char asset_${index}[] = {${array}};\n")
  string(APPEND entries "    {\"/${relative}\", {asset_${index}, sizeof asset_${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

bytes_as_array("${BRIDGE_SCRIPT}" bridge_array)

file(WRITE "${OUTPUT}.tmp" "// Generated when the program is built; edit the page or the bridge script instead.
#include \"shell/embedded_assets.h\"

namespace velmora {
namespace {

${arrays}
const EmbeddedAsset assets[] = {
${entries}};

const unsigned char bridge_script[] = {${bridge_array}};

}  // namespace

std::span<const EmbeddedAsset> embedded_page_assets() { return assets; }

std::string_view embedded_bridge_script() {
  return {reinterpret_cast<const char*>(bridge_script), sizeof bridge_script};
}

}  // namespace velmora
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
