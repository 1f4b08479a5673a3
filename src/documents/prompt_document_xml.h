#pragma once

// What the prompt document readers share about XML parts: elements are matched by their local name whatever
// their prefix, since writers differ in the prefixes they bind ("w:t", "x:c", "c").

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "documents/prompt_document_workbook.h"

namespace velmora {

// The part of a qualified name after its first ":" (the whole name when it has none).
inline std::string_view xml_local_name(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

inline bool has_local_name(const pugi::xml_node& node, std::string_view local) {
  return node.type() == pugi::node_element && xml_local_name(node.name()) == local;
}

// The first child element with that local name.
inline pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view local) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (has_local_name(child, local)) return child;
  }
  return {};
}

// The attribute with that local name, whatever its prefix.
inline pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    if (xml_local_name(attribute.name()) == local) return attribute;
  }
  return {};
}

// A workbook's XML part, parsed in place: its bytes are the document's storage. Whitespace-only text is kept
// where it is an element's whole text (a run of " " between two words); no DTD is ever expanded.
struct XmlPart {
  std::string bytes;
  pugi::xml_document document;
};

WorkbookResult<std::unique_ptr<XmlPart>> parse_workbook_xml_part(const ZipReader& zip, std::string_view name);

// The relationships of the part at `source` (read from its "_rels/<name>.rels"), by id; none when that file is
// missing.
struct PartRelationship {
  std::string type;
  std::string part;
};
using PartRelationships = std::map<std::string, PartRelationship, std::less<>>;

WorkbookResult<PartRelationships> read_part_relationships(const ZipReader& zip, std::string_view source);

}  // namespace velmora
