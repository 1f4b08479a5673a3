/*
 * Loads XML parts out of a zipped workbook and turns the relationship file beside a part into a
 * map from id to type and resolved target, using the same part loader for both.
 */
#include "documents/prompt_document_xml.h"

#include "media/zip_archive.h"

namespace velmora {

WorkbookResult<std::unique_ptr<XmlPart>> parse_workbook_xml_part(const ZipReader& zip, std::string_view name) {
  auto part = std::make_unique<XmlPart>();
  part->bytes = VL_WORKBOOK_TRY(read_workbook_part(zip, name));
  // The parsed nodes point into part->bytes, so text and tree share one heap object that is handed
  // over whole; changing the bytes later would corrupt the tree.
  const auto parsed = part->document.load_buffer_inplace(part->bytes.data(), part->bytes.size(),
                                                         pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                         pugi::encoding_utf8);
  if (!parsed) return std::unexpected(std::string(name) + ": " + parsed.description());
  return part;
}

WorkbookResult<PartRelationships> read_part_relationships(const ZipReader& zip, std::string_view source) {
  const auto slash = source.rfind('/');
  // "xl/workbook.xml" gives the folder "xl/" and the name "xl/_rels/workbook.xml.rels"; a source
  // without a slash gives "_rels/<name>.rels".
  const std::string folder(slash == std::string_view::npos ? std::string_view() : source.substr(0, slash + 1));
  const std::string rels = folder + "_rels/" + std::string(source.substr(folder.size())) + ".rels";
  PartRelationships found;
  if (!find_zip_entry(zip, rels)) return found;
  const auto part = VL_WORKBOOK_TRY(parse_workbook_xml_part(zip, rels));
  for (const auto& node : child_named(part->document, "Relationships").children()) {
    if (!has_local_name(node, "Relationship")) continue;
    // A repeated Id overwrites the earlier entry, and a missing attribute reads as an empty
    // string.
    found[node.attribute("Id").value()] = {node.attribute("Type").value(),
                                           resolve_part_target(source, node.attribute("Target").value())};
  }
  return found;
}

}  // namespace velmora
