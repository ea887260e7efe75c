/*
 * Builds the text of one HTML page from a finished size report and the entries it was made of.
 * SizePageHtml appends the head, the summary and problem lines, the treemap, its legend and four
 * tables to one string, in page order. Treemap divides the drawing between the entry table and the
 * directories, and DrawDirectory divides each directory's rectangle between its entries. An
 * entry's index means the same entry in the page's entries and in the report's sizes. A type's
 * colour follows from its place in the report's types, so the treemap, the legend and the types
 * table agree.
 */
#include "pageimg/size_page.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>

#include "pageimg/command/json_output.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/treemap.h"

namespace {

const double kMapWidth = 960;
const double kMapHeight = 540;
const double kLabelHeight = 14;  // a directory's name, above its entries
const double kPadding = 2;       // between a directory's frame and its entries
// An entry's narrowest side that is drawn: a million entries of a few bytes
// would each get less than a pixel, and the page a rectangle for each.
const double kSmallest = 1;
const double kGap = 0.5;  // left round an entry, so that entries of a type part

// The colours of the types, the largest type's first; past the last they
// come round again, which the legend shows.
const char* const kTypeColors[] = {"#d9534f", "#3f7fbf", "#f0ad4e", "#5cb85c",
                                   "#9b59b6", "#1abc9c", "#8d6e63", "#e6d94a",
                                   "#f48fb1", "#34495e", "#a4c639", "#e67e22"};
const size_t kTypeColorCount = sizeof kTypeColors / sizeof kTypeColors[0];
const char kTableColor[] = "#a0a0a0";  // the preamble and the entry table
const char kFrameColor[] = "#ececec";  // a directory's frame, and what no entry covers

// The class names here are those the functions below write: problem, legend, swatch and name. A
// class renamed in one place loses its look unless the other follows.
const char kStyle[] =
    "body{font:14px sans-serif;margin:12px 16px;color:#222}"
    "h1{font-size:18px;margin:0 0 4px}h2{font-size:15px;margin:16px 0 4px}"
    "p{margin:2px 0}p.problem{color:#a00}"
    "svg{display:block;margin:8px 0}svg text{font:11px sans-serif;fill:#222}"
    ".legend span{display:inline-block;margin-right:14px}"
    "i.swatch{display:inline-block;width:10px;height:10px;margin-right:4px}"
    "table{border-collapse:collapse}td,th{padding:1px 8px;text-align:right}"
    "td.name,th.name{text-align:left}tr:nth-child(even){background:#f6f6f6}";

// rank is a type's index in the report's types, which are sorted largest first. With twelve
// colours, rank 12 gets the colour of rank 0 again.
const char* TypeColor(uint32_t rank) {
  return kTypeColors[rank % kTypeColorCount];
}

// bytes as text of the page: &, <, >, " and ' as references, control bytes
// (and where bytes are no UTF-8, every byte from 0x80 up) as \xHH.
std::string HtmlText(const std::string& bytes) {
  // The test covers the whole string: one malformed sequence has all its bytes from 0x80 up
  // escaped, the well-formed ones too. This keeps the output valid under the charset the page
  // declares.
  const bool utf8 = IsUtf8(bytes);
  std::string text;
  for (unsigned char c : bytes) {
    if (c == '&') {
      text += "&amp;";
    } else if (c == '<') {
      text += "&lt;";
    } else if (c == '>') {
      text += "&gt;";
    } else if (c == '"') {
      text += "&quot;";
    } else if (c == '\'') {
      text += "&#39;";
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
      AppendByteEscape(c, &text);
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

std::string EntryName(const ImageEntry& entry) {
  return std::string(entry.name, entry.name_length);
}

std::string TypeName(const std::string& type) {
  return type.empty() ? "(no type)" : type;
}

std::string OriginalText(const OriginalSize& original) {
  return original.known ? std::to_string(original.bytes) : "-";
}

// One decimal is a tenth of a pixel, fine enough for the half-pixel gaps between entries and short
// enough to keep a page of many rectangles small.
std::string Coordinate(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// title and fill go into the markup as they are, so the caller escapes a title that holds a name.
// The title element is what a browser shows as a tooltip, which names rectangles too small for a
// label.
void AppendRect(const TreemapRect& rect, const char* fill, const std::string& title,
                std::string* svg) {
  *svg += "<rect x=\"" + Coordinate(rect.x) + "\" y=\"" + Coordinate(rect.y) + "\" width=\"" +
          Coordinate(rect.width) + "\" height=\"" + Coordinate(rect.height) + "\" fill=\"" + fill +
          "\"><title>" + title + "</title></rect>\n";
}

// Writes text at the top left of rect when it fits there.
void AppendLabel(const TreemapRect& rect, const std::string& text, size_t length,
                 std::string* svg) {
  // length is the byte count of the name before escaping, since "&amp;" is five characters of
  // markup but one on the page. At an assumed 7 pixels a character, a name of 10 needs a width of
  // 76, 6 of them for the margins. A label that does not fit is left out, not shortened.
  const double kCharWidth = 7;
  if (rect.height < kLabelHeight || rect.width < kCharWidth * static_cast<double>(length) + 6)
    return;
  *svg += "<text x=\"" + Coordinate(rect.x + 3) + "\" y=\"" + Coordinate(rect.y + 11) + "\">" +
          text + "</text>\n";
}

std::string BytesTitle(const std::string& name, uint64_t bytes) {
  return name + ": " + std::to_string(bytes) + " bytes (" + KibText(bytes) + " KiB)";
}

// Draws the frame of a directory in box and its entries (members, largest
// first) inside.
void DrawDirectory(const SizePage& page, const SizeGroup& group,
                   const std::vector<uint32_t>& members, const TreemapRect& box, std::string* svg) {
  const std::string title = BytesTitle(HtmlText(group.name), group.stored);
  AppendRect(box, kFrameColor, title, svg);
  // Boxes narrower or lower than 4 give a negative inner side here, which the test before the
  // layout catches.
  TreemapRect inner = {box.x + kPadding, box.y + kPadding, box.width - 2 * kPadding,
                       box.height - 2 * kPadding};
  // The name gets its strip only if at least two more strips' height is left for the entries. A
  // box 50 high has an inner height of 46, which is over 42, so the entries get 32. The strip is
  // taken even when AppendLabel finds the name too wide to write.
  if (inner.height >= 3 * kLabelHeight) {
    AppendLabel(inner, HtmlText(group.name), group.name.size(), svg);
    inner.y += kLabelHeight;
    inner.height -= kLabelHeight;
  }
  // A box under 5 pixels on either side stays a bare frame, whose tooltip still gives the
  // directory and its bytes.
  if (inner.width < kSmallest || inner.height < kSmallest)
    return;
  // The weights follow the order of members, so that rects[i] below is the rectangle of
  // members[i].
  std::vector<double> weights;
  for (uint32_t index : members)
    weights.push_back(static_cast<double>((*page.entries)[index].size));
  const std::vector<TreemapRect> rects = SquarifiedLayout(weights, inner);
  for (size_t i = 0; i < members.size(); ++i) {
    const ImageEntry& entry = (*page.entries)[members[i]];
    // The frame's colour shows where an entry is skipped. Its bytes still count in the layout and
    // in the directory's title.
    if (rects[i].width < kSmallest || rects[i].height < kSmallest)
      continue;
    const std::string name = EntryName(entry);
    TreemapRect drawn = rects[i];
    // Only a rectangle over 2 pixels both ways gives up the gap: one of 3 by 3 is drawn 2 by 2,
    // while one 2 wide keeps its full size and does not shrink towards nothing.
    if (drawn.width > 4 * kGap && drawn.height > 4 * kGap)
      drawn = {drawn.x + kGap, drawn.y + kGap, drawn.width - 2 * kGap, drawn.height - 2 * kGap};
    AppendRect(drawn, TypeColor(page.report->sizes[members[i]].type),
               BytesTitle(HtmlText(name), entry.size), svg);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken. The
    // directory is left off because the frame's label has it.
    const std::string last_part = name.substr(name.rfind('/') + 1);
    AppendLabel(drawn, HtmlText(last_part), last_part.size(), svg);
  }
}

// The treemap: the preamble with the entry table, and each directory with
// its entries, every area in proportion to its bytes.
std::string Treemap(const SizePage& page) {
  const SizeReport& report = *page.report;
  std::vector<std::vector<uint32_t>> members(report.directories.size());
  // Walking largest, not the entries in table order, puts each directory's members largest first,
  // as DrawDirectory expects. Entries of no bytes are left out, having no area to draw.
  for (uint32_t index : report.largest) {
    if ((*page.entries)[index].size > 0)
      members[report.sizes[index].directory].push_back(index);
  }
  // The boxes, largest first: -1 stands for the table.
  std::vector<std::pair<uint64_t, int64_t>> boxes = {
      {report.preamble_bytes + report.table_bytes, -1}};
  for (size_t i = 0; i < report.directories.size(); ++i) {
    if (report.directories[i].stored > 0)
      boxes.push_back({report.directories[i].stored, static_cast<int64_t>(i)});
  }
  // The directories come sorted already, so this only moves the table's box to its place among
  // them. Being stable, it keeps the table ahead of a directory of equal size.
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const std::pair<uint64_t, int64_t>& a,
                      const std::pair<uint64_t, int64_t>& b) { return a.first > b.first; });
  std::vector<double> weights;
  for (const auto& box : boxes)
    weights.push_back(static_cast<double>(box.first));
  const std::vector<TreemapRect> rects =
      SquarifiedLayout(weights, TreemapRect{0, 0, kMapWidth, kMapHeight});
  std::string svg = "<svg id=\"treemap\" width=\"" + Coordinate(kMapWidth) + "\" height=\"" +
                    Coordinate(kMapHeight) + "\" viewBox=\"0 0 " + Coordinate(kMapWidth) + " " +
                    Coordinate(kMapHeight) + "\">\n";
  for (size_t i = 0; i < boxes.size(); ++i) {
    // The sign must be tested before the cast to size_t below, which would turn -1 into a huge
    // index.
    if (boxes[i].second < 0) {
      const std::string title = "preamble and entry table";
      AppendRect(rects[i], kTableColor, BytesTitle(title, boxes[i].first), &svg);
      AppendLabel(rects[i], title, title.size(), &svg);
    } else {
      const size_t directory = static_cast<size_t>(boxes[i].second);
      DrawDirectory(page, report.directories[directory], members[directory], rects[i], &svg);
    }
  }
  return svg + "</svg>\n";
}

// text is written as markup, which lets GroupTable pass a swatch within it; names have to be
// escaped by the caller.
std::string Cell(const std::string& text, bool name = false) {
  return name ? "<td class=\"name\">" + text + "</td>" : "<td>" + text + "</td>";
}

// The cells of bytes: the count, in KiB, and as a share of the image.
std::string ByteCells(uint64_t bytes, uint64_t image_bytes) {
  return Cell(std::to_string(bytes)) + Cell(KibText(bytes)) + Cell(ShareText(bytes, image_bytes));
}

std::string Heading(const std::vector<const char*>& names) {
  std::string row = "<tr>";
  for (size_t i = 0; i < names.size(); ++i)
    row += std::string(i == 0 ? "<th class=\"name\">" : "<th>") + names[i] + "</th>";
  return row + "</tr>\n";
}

std::string PartsTable(const SizeReport& report) {
  std::vector<SizePart> parts = ImageParts(report);
  // This row comes after the image's total and is no part of it: its share only compares the
  // arrays' bytes with the image's.
  parts.push_back({"compiled-in arrays", report.compiled_bytes});
  std::string table = "<table id=\"parts\">\n" + Heading({"part", "bytes", "KiB", "%"});
  for (const SizePart& part : parts)
    table += "<tr>" + Cell(part.name, true) + ByteCells(part.bytes, report.image_bytes) + "</tr>\n";
  return table + "</table>\n";
}

// swatches is set for the types only. It turns on the colours and also the "(no type)" wording for
// the empty name. groups must then be report.types in its sorted order, because the row number
// picks the colour.
std::string GroupTable(const char* id, const char* what, const std::vector<SizeGroup>& groups,
                       const SizeReport& report, bool swatches) {
  std::string table = std::string("<table id=\"") + id + "\">\n" +
                      Heading({what, "entries", "bytes", "KiB", "%", "original", "compiled"});
  for (size_t i = 0; i < groups.size(); ++i) {
    const SizeGroup& group = groups[i];
    std::string name = HtmlText(swatches ? TypeName(group.name) : group.name);
    if (swatches) {
      name = std::string("<i class=\"swatch\" style=\"background:") +
             TypeColor(static_cast<uint32_t>(i)) + "\"></i>" + name;
    }
    table += "<tr>" + Cell(name, true) + Cell(std::to_string(group.entries)) +
             ByteCells(group.stored, report.image_bytes) + Cell(OriginalText(group.original)) +
             Cell(std::to_string(group.compiled)) + "</tr>\n";
  }
  return table + "</table>\n";
}

std::string EntryTable(const SizePage& page) {
  const SizeReport& report = *page.report;
  // Each row below must give nine cells to match these headings; ByteCells supplies three of them.
  std::string table =
      "<table id=\"entries\">\n" + Heading({"name", "index", "bytes", "KiB", "%", "original",
                                            "is_compressed", "be_decompressed", "in"});
  for (size_t i = 0; i < ShownEntries(page.top, report.largest.size()); ++i) {
    // i is the rank by size, index the entry's place in the image's table. The index column shows
    // the latter.
    const uint32_t index = report.largest[i];
    const ImageEntry& entry = (*page.entries)[index];
    const EntrySize& size = report.sizes[index];
    table += "<tr>" + Cell(HtmlText(EntryName(entry)), true) + Cell(std::to_string(index)) +
             ByteCells(entry.size, report.image_bytes) + Cell(OriginalText(size.original)) +
             Cell(std::to_string(entry.is_compressed)) +
             Cell(std::to_string(entry.be_decompressed)) +
             Cell(size.compiled ? "compiled" : "image") + "</tr>\n";
  }
  return table + "</table>\n";
}

// The types with their colours: what the treemap's colours stand for.
std::string Legend(const SizeReport& report) {
  std::string legend = "<p class=\"legend\">";
  for (size_t i = 0; i < report.types.size(); ++i) {
    const char* color = TypeColor(static_cast<uint32_t>(i));
    // data-type holds the type's name as the report has it, empty for none, while the visible text
    // says "(no type)". HtmlText also escapes quotes, so a name cannot end the attribute early.
    legend += std::string("<span data-type=\"") + HtmlText(report.types[i].name) +
              "\" data-color=\"" + color + "\"><i class=\"swatch\" style=\"background:" + color +
              "\"></i>" + HtmlText(TypeName(report.types[i].name)) + " " +
              KibText(report.types[i].stored) + " KiB</span>";
  }
  return legend + "<span><i class=\"swatch\" style=\"background:" + kTableColor +
         "\"></i>preamble and entry table</span></p>\n";
}

}  // namespace

// page.entries and page.report are read without a null test, and the report must have been made
// from these same entries, since its indexes are used on them unchecked.
std::string SizePageHtml(const SizePage& page) {
  const SizeReport& report = *page.report;
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<title>" + HtmlText(page.image) + ": " + std::to_string(report.image_bytes) +
          " bytes</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>" + HtmlText(page.image) + "</h1>\n";
  for (const std::string& line : page.summary)
    html += "<p>" + HtmlText(line) + "</p>\n";
  for (const std::string& line : page.problems)
    html += "<p class=\"problem\">" + HtmlText(line) + "</p>\n";
  html += Treemap(page) + Legend(report);
  html += "<h2>Parts</h2>\n" + PartsTable(report);
  html += "<h2>Directories</h2>\n" +
          GroupTable("directories", "directory", report.directories, report, false);
  html += "<h2>Types</h2>\n" + GroupTable("types", "type", report.types, report, true);
  // The count comes from the same ShownEntries call that bounds EntryTable's loop, so heading and
  // rows agree: a top of 20 with 5 entries reads "The 5 largest of 5 entries".
  html += "<h2>The " + std::to_string(ShownEntries(page.top, report.largest.size())) +
          " largest of " + std::to_string(report.largest.size()) + " entries</h2>\n" +
          EntryTable(page);
  return html + "</body>\n</html>\n";
}
