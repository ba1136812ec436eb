#include "common/mib_files.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "common/mib_names.h"

#ifdef VSNMP_HAVE_LIBSMI
// smi.h is C, and names a parameter "class".
#define class smi_class
#include <smi.h>
#undef class
#endif

#ifdef VSNMP_HAVE_LIBSMI
// libsmi keeps a few hundred bytes of a module it could not wholly read
// (imports not found) past smiExit. LeakSanitizer, in the sanitizer
// builds, is told so; other builds never call this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsmi.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace vsnmp::tool {

namespace {

std::vector<std::string> Words(const std::string& text, const char* separators) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text) {
    if (std::string_view(separators).find(c) != std::string_view::npos) {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

#ifdef VSNMP_HAVE_LIBSMI

// A field of the data's lines: tabs and line ends have no place there.
std::string Field(const char* text) {
  if (text == nullptr || *text == '\0') return "-";
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) out += *p == '\t' || *p == '\n' || *p == '\r' ? ' ' : *p;
  return out;
}

// The type's base as the data names it.
std::string BaseOf(SmiType* type) {
  for (SmiType* t = type; t != nullptr; t = smiGetParentType(t)) {
    if (t->name != nullptr) {
      const std::string name = t->name;
      if (name == "IpAddress") return "ipaddress";
      if (name == "Counter64") return "counter64";
    }
  }
  if (type == nullptr) return "-";
  switch (type->basetype) {
    case SMI_BASETYPE_INTEGER32:
    case SMI_BASETYPE_UNSIGNED32:
    case SMI_BASETYPE_ENUM:
      return "integer";
    case SMI_BASETYPE_UNSIGNED64: return "counter64";
    case SMI_BASETYPE_OCTETSTRING: return "string";
    case SMI_BASETYPE_OBJECTIDENTIFIER: return "oid";
    case SMI_BASETYPE_BITS: return "bits";
    default: return "-";
  }
}

// The display hint or the units of a type, or of the type it refines.
const char* HintOf(SmiType* type) {
  for (SmiType* t = type; t != nullptr; t = smiGetParentType(t)) {
    if (t->format != nullptr && *t->format != '\0') return t->format;
  }
  return nullptr;
}

const char* UnitsOf(SmiNode* node, SmiType* type) {
  if (node->units != nullptr && *node->units != '\0') return node->units;
  for (SmiType* t = type; t != nullptr; t = smiGetParentType(t)) {
    if (t->units != nullptr && *t->units != '\0') return t->units;
  }
  return nullptr;
}

std::string EnumsOf(SmiType* type) {
  for (SmiType* t = type; t != nullptr; t = smiGetParentType(t)) {
    std::string out;
    for (SmiNamedNumber* n = smiGetFirstNamedNumber(t); n != nullptr; n = smiGetNextNamedNumber(n)) {
      if (!out.empty()) out += ' ';
      const long long value = t->basetype == SMI_BASETYPE_BITS || t->basetype == SMI_BASETYPE_UNSIGNED32
                                  ? static_cast<long long>(n->value.value.unsigned32)
                                  : static_cast<long long>(n->value.value.integer32);
      out += Field(n->name) + "(" + std::to_string(value) + ")";
    }
    if (!out.empty()) return out;
  }
  return "-";
}

std::string IndexOf(SmiNode* row) {
  SmiNode* indexed = row;
  if (row->indexkind == SMI_INDEX_AUGMENT || row->indexkind == SMI_INDEX_SPARSE) {
    if (SmiNode* related = smiGetRelatedNode(row)) indexed = related;
  }
  std::string out;
  for (SmiElement* e = smiGetFirstElement(indexed); e != nullptr; e = smiGetNextElement(e)) {
    SmiNode* index = smiGetElementNode(e);
    if (index == nullptr || index->name == nullptr) continue;
    if (!out.empty()) out += ',';
    if (indexed->implied && smiGetNextElement(e) == nullptr) out += "IMPLIED ";
    out += index->name;
  }
  return out.empty() ? "-" : out;
}

// One line of the data for a node; empty for one that is not an object,
// or whose identifier libsmi could not resolve (its parent's module was
// not found), whose arcs do not begin at a root.
std::string LineOf(SmiModule* module, SmiNode* node) {
  if (node->name == nullptr || node->oidlen < 2) return std::string();
  // A module whose imports were not found (stock Debian has no
  // SNMPv2-SMI text) hangs its objects under a stand-in for the name it
  // imports, "enterprises" at arc 0: that name is taken from the built-in
  // data.
  std::string dotted;
  SmiNode* top = node;
  while (SmiNode* parent = smiGetParentNode(top)) top = parent;
  unsigned int from = 0;
  const std::string root = top->name != nullptr ? top->name : "";
  if (top != node && top->oidlen == 1 && root != "ccitt" && root != "iso" &&
      root != "joint-iso-ccitt") {
    const MibObject* known = MibFind("", root);
    if (known == nullptr) return std::string();
    dotted = known->dotted;
    from = 1;
  } else if (node->oid[0] > 2) {
    return std::string();
  }
  for (unsigned int i = from; i < node->oidlen; ++i) {
    if (!dotted.empty()) dotted += '.';
    dotted += std::to_string(node->oid[i]);
  }
  std::string kind;
  switch (node->nodekind) {
    case SMI_NODEKIND_NODE: kind = "node"; break;
    case SMI_NODEKIND_SCALAR: kind = "scalar"; break;
    case SMI_NODEKIND_TABLE: kind = "table"; break;
    case SMI_NODEKIND_ROW: kind = "entry"; break;
    case SMI_NODEKIND_COLUMN: kind = "column"; break;
    case SMI_NODEKIND_NOTIFICATION: kind = "notification"; break;
    default: return std::string();
  }
  std::string line = dotted;
  const auto add = [&line](const std::string& field) {
    line += '\t';
    line += field;
  };
  add(Field(module->name));
  add(Field(node->name));
  add(kind);
  SmiType* type = kind == "scalar" || kind == "column" ? smiGetNodeType(node) : nullptr;
  std::string syntax = "-";
  if (type != nullptr) syntax = type->name != nullptr ? Field(type->name) : BaseOf(type);
  add(syntax);
  add(type != nullptr ? BaseOf(type) : std::string("-"));
  add(type != nullptr ? EnumsOf(type) : std::string("-"));
  add(kind == "entry" ? IndexOf(node) : std::string("-"));
  add(Field(type != nullptr ? HintOf(type) : nullptr));
  add(Field(type != nullptr ? UnitsOf(node, type) : nullptr));
  line += '\n';
  return line;
}

#endif

}  // namespace

std::string MibFilesDefaultDirs() {
  std::string dirs;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dirs += home;
    dirs += "/.snmp/mibs:";
  }
  dirs += "/usr/share/snmp/mibs:/usr/share/snmp/mibs/iana:/usr/share/snmp/mibs/ietf";
  return dirs;
}

bool MibFilesAvailable() {
#ifdef VSNMP_HAVE_LIBSMI
  return true;
#else
  return false;
#endif
}

size_t MibFilesLoad(const std::string& modules, const std::string& dirs,
                    std::vector<std::string>* warnings) {
  std::string path = dirs.empty() ? MibFilesDefaultDirs() : dirs;
  if (!path.empty() && path[0] == '+') path = path.substr(1) + ":" + MibFilesDefaultDirs();
  std::vector<std::string> list = Words(modules, ":,");
  if (list.empty()) return 0;
#ifndef VSNMP_HAVE_LIBSMI
  (void)path;
  warnings->push_back("this vsnmp was built without libsmi: MIB files are not read, the built-in "
                      "names are used");
  return 0;
#else
  smiInit("vsnmp");
  smiSetErrorLevel(0);
  smiSetPath(path.c_str());
  bool all = false;
  for (std::string& m : list) {
    while (!m.empty() && (m[0] == '+' || m[0] == '-')) m.erase(0, 1);
    if (m == "ALL") all = true;
  }
  std::vector<std::string> names;
  if (all) {
    // Every file of every directory: libsmi takes a file's path as well
    // as a module's name.
    for (const std::string& dir : Words(path, ":")) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string file = entry.path().filename().string();
        if (file.empty() || file[0] == '.') continue;
        names.push_back(entry.path().string());
      }
    }
  }
  for (const std::string& m : list) {
    if (!m.empty() && m != "ALL") names.push_back(m);
  }
  for (const std::string& name : names) {
    if (smiLoadModule(name.c_str()) == nullptr && name.find('/') == std::string::npos) {
      warnings->push_back("cannot find module " + name + " in " + path);
    }
  }
  std::string tsv;
  size_t count = 0;
  for (SmiModule* module = smiGetFirstModule(); module != nullptr; module = smiGetNextModule(module)) {
    for (SmiNode* node = smiGetFirstNode(module, SMI_NODEKIND_ANY); node != nullptr;
         node = smiGetNextNode(node, SMI_NODEKIND_ANY)) {
      const std::string line = LineOf(module, node);
      if (line.empty()) continue;
      tsv += line;
      ++count;
    }
  }
  smiExit();
  MibAddObjects(tsv);
  return count;
#endif
}

}  // namespace vsnmp::tool
