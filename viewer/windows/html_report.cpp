#include "viewer/windows/html_report.h"

#include <QComboBox>
#include <utility>

#include "platform/output_file.h"
#include "viewer/core/clipboard.h"
#include "viewer/core/main_window.h"
#include "viewer/core/viewer.h"
#include "viewer/windows/detail_window.h"

namespace torvek::viewer {

namespace {

constexpr const char* kCrLfText = "\r\n";

struct PageTitle {
    PageKind kind;
    const char* title;
};

constexpr PageTitle kTitles[] = {
    {PageKind::Report, "TORVEK"},
    {PageKind::Flags, "TORVEK - Flags"},
    {PageKind::Cache, "TORVEK - Cache"},
    {PageKind::OsInfo, "TORVEK - OS Info"},
};

std::string TitleOf(PageKind kind) {
    for (const PageTitle& entry : kTitles) {
        if (entry.kind == kind) return entry.title;
    }
    return kTitles[0].title;
}

// The three tables whose opening closes the font twice.
constexpr const char* kDoubleFontTables[] = {"CPUID Information", "CPU & Bus Speed",
                                             "Basic Cache Information"};

struct BigHeadingText {
    const char* heading;
    const char* html;
};

constexpr BigHeadingText kHeadings[] = {
    {"Flags",
     "<center><table><tr align=center valign=top><td><h1><u><hr>Flags<hr></u></h1></center></td>"
     "</td></table>"},
    {"Cache",
     "<center><table><tr align=center valign=top><td><h1><u><hr>Cache<hr></u></h1></center></td>"
     "</td></center></table>"},
    {"Operating System",
     "<center><table><tr align=center valign=top><td><h1><u><hr>Operating System<hr></u></h1>"
     "</center></td></td></center></table>"},
};

// --- the general section: the main window's fields by caption and value index -------------

struct MainRow {
    int captionIndex;
    int valueIndex;
};

constexpr MainRow kProcessorRows[] = {
    {0, 0},    // "CPU Vendor:", Tag -2
    {1, 1},    // "Processor:", Tag 0
    {32, 31},  // "Version:", Tag 1
    {27, 24},  // "Platform:", Tag -1
    {3, 3},    // "CPU Type:", Tag 2
    {2, 2},    // "Name String:", Tag 3
    {16, 13},  // "Instructions:", Tag 19
};

struct JoinedRow {
    const char* name;
    int values[3];  // value indexes, -1: none
};

constexpr JoinedRow kCpuidRows[] = {
    {"Standard Family / Model / Stepping:", {7, 8, 9}},  // Tags 5, 6, 7
    {"Extended Family / Model:", {10, 11, -1}},          // Tags 8, 9
    {"Brand ID:", {12, -1, -1}},                         // Tag 10
    {"Process:", {22, -1, -1}},                          // Tag 11
    {"Revision:", {21, -1, -1}},                         // Tag 12
};

constexpr MainRow kSpeedRows[] = {
    {28, 27},  // "CPU Speed:", Tag 50
    {29, 28},  // "CPU Multiplier:", Tag 52
    {30, 29},  // "CPU FSB Speed:", Tag 53
    {8, 26},   // "Bus Speed:", Tag 54
};

constexpr MainRow kBasicCacheRows[] = {
    {4, 4},    // "L1 Instr. Cache size:", Tag 13
    {5, 5},    // "L1 Data Cache size:", Tag 14
    {6, 6},    // "L2 Cache size:", Tag 15
    {22, 20},  // "L3 Cache size:", Tag 55
};

// --- the flags section: rows by Tag -------------------------------------------------------

constexpr int kStandardFlagTags[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                     15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 34, 35};
constexpr int kExtendedFlagTags[] = {28, 29, 30, 31, 32, 33};
constexpr int kLastLabelIndex = 60;

// --- the cache section: rows of the grid --------------------------------------------------

enum class When { CellNotEmpty, CaptionEnabledAndCell, Always };

struct CacheRowSpec {
    int captionIndex;  // -1: a continuation row
    int cells[4];      // -1: none
    When when;
    int enablingCaption;  // the caption whose Enabled setting counts
};

constexpr CacheRowSpec kL1CacheRows[] = {
    {0, {0, 1, 2, 3}, When::CellNotEmpty, -1},
    {1, {4, 5, 6, -1}, When::CaptionEnabledAndCell, 1},
    {-1, {7, 8, 9, -1}, When::CaptionEnabledAndCell, 1},
    {3, {10, 11, 12, 13}, When::CellNotEmpty, -1},
    {4, {14, 15, 16, -1}, When::CaptionEnabledAndCell, 4},
    {-1, {17, 18, 19, -1}, When::CaptionEnabledAndCell, 4},
};

constexpr CacheRowSpec kL2CacheRows[] = {
    {11, {39, 38, 37, 36}, When::CellNotEmpty, -1},
    {10, {35, 34, 33, -1}, When::CaptionEnabledAndCell, 10},
    {-1, {32, 31, 30, -1}, When::CaptionEnabledAndCell, 10},
    {7, {25, 24, 23, -1}, When::CaptionEnabledAndCell, 7},
    {-1, {22, 21, 20, -1}, When::CaptionEnabledAndCell, 7},
};

constexpr int kRatioCaption = 2;
constexpr int kRatioCell = 26;

// --- the operating-system section ---------------------------------------------------------

constexpr MainRow kWindowsRows[] = {{0, 0}, {1, 1}, {2, 2}};

HtmlRow MakeRow(std::string name, std::string value) {
    HtmlRow row;
    row.name = std::move(name);
    row.value = std::move(value);
    return row;
}

std::string Text(const ControlArray<TagLabel>& array, int index) {
    return index < 0 ? std::string() : LabelText(array.at(index));
}

// The last label of an array whose Tag reads as the number (indexes 0 to 60).
const TagLabel* LastByTag(const ControlArray<TagLabel>& array, int tag) {
    const TagLabel* found = nullptr;
    for (int i = 0; i <= kLastLabelIndex; ++i) {
        const TagLabel* label = array.at(i);
        if (label == nullptr) continue;
        bool number = false;
        const int labelTag = label->tag.toInt(&number);
        if (number && labelTag == tag) found = label;
    }
    return found;
}

HtmlRow FlagRow(const ControlArray<TagLabel>& captions, const ControlArray<TagLabel>& values,
                int tag) {
    const TagLabel* caption = LastByTag(captions, tag);
    std::string name = LabelText(caption);
    if (!name.empty()) name.pop_back();  // the colon
    std::string tip;
    if (caption != nullptr) tip = caption->toolTip().toLatin1().toStdString();
    return MakeRow(tip + " (" + name + "): ", LabelText(LastByTag(values, tag)));
}

std::vector<HtmlRow> CacheRows(const ControlArray<TagLabel>& captions,
                               const ControlArray<TagLabel>& values, const CacheRowSpec* begin,
                               const CacheRowSpec* end) {
    std::vector<HtmlRow> rows;
    for (const CacheRowSpec* entry = begin; entry != end; ++entry) {
        if (Text(values, entry->cells[0]).empty()) continue;
        if (entry->when == When::CaptionEnabledAndCell &&
            !OwnEnabled(captions.at(entry->enablingCaption))) {
            continue;
        }
        HtmlRow row;
        row.continuation = entry->captionIndex < 0;
        row.name = Text(captions, entry->captionIndex);
        for (int column = 0; column < 4 && entry->cells[column] >= 0; ++column) {
            if (column > 0) row.value += ", ";
            row.value += Text(values, entry->cells[column]);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string ProcessorEntry(const MainWindow& window) {
    const QComboBox* selector = window.selector();
    return selector != nullptr ? selector->currentText().toLatin1().toStdString() : std::string();
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
                break;
        }
    }
    return escaped;
}

std::string PageVersion(int major, int minor, int revision) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

std::string PageHead(PageKind kind, const std::string& version, const std::string& processor) {
    const std::string title = TitleOf(kind);
    return "<html><head><title>" + title + "</title></head><body bgcolor=FFFFFF>" + kCrLfText +
           "<font face=Courier New color=000000>" + kCrLfText +
           "<center><table><tr align=center valign=top><td><h1><u><hr>" + title +
           "<hr></u></h1></center></td></td><tr align=center valign=top><td><small><center>"
           "Created by ver. " +
           version + "</small></center></td></tr></table>" +
           "<table border=1 width=100% cellspacing=2 cellpadding=3 bgcolor=#F0F0F0><tr "
           "valign=top><td><font color=CC0000><b>CPU " +
           EscapeHtml(processor) + "</b></font></td></tr></table><small><br></small>";
}

std::string PageEnd() {
    return "</font></body></html>";
}

std::string TableOpen(const std::string& name) {
    bool doubleFont = false;
    for (const char* table : kDoubleFontTables) doubleFont = doubleFont || name == table;
    return "<tr><td><table border=1 width=100% cellspacing=2 cellpadding=3 bgcolor=#F0F0F0><tr "
           "valign=top><td width=35%><font color=CC0000><b>" +
           name +
           (doubleFont ? "</b></font></font></td><td>&nbsp</td></tr>"
                       : "</b></font></td><td>&nbsp</td></tr>");
}

std::string TableRow(const std::string& color, const std::string& name, const std::string& value) {
    return "<tr valign=top><td width=35% bgcolor=" + color + "><b><small>" + EscapeHtml(name) +
           "</small></b></td><td bgcolor=" + color + "><small>" + EscapeHtml(value) +
           "</small></td></tr>";
}

std::string ContinuationRow(const std::string& color, const std::string& value) {
    return "<tr valign=top><td width=35% bgcolor=" + color +
           "><b><small>&nbsp</small></b></td><td bgcolor=" + color + "><small>" +
           EscapeHtml(value) + "</small></td></tr>";
}

std::string TableClose() {
    return "</table></td></tr><small><br></small>";
}

std::string BigHeading(const std::string& heading) {
    for (const BigHeadingText& entry : kHeadings) {
        if (heading == entry.heading) return entry.html;
    }
    return std::string();
}

std::string SectionHtml(const HtmlSection& section) {
    std::string html;
    bool first = true;
    for (const HtmlTable& table : section.tables) {
        if (first && !section.heading.empty()) html += BigHeading(section.heading);
        first = false;
        html += TableOpen(table.name);
        std::string color = kRowLight;
        for (const HtmlRow& row : table.rows) {
            std::string rowColor;
            if (!row.fixedColor.empty()) {
                rowColor = row.fixedColor;
            } else {
                rowColor = NextRowColor(color);
            }
            html += row.continuation ? ContinuationRow(rowColor, row.value)
                                     : TableRow(rowColor, row.name, row.value);
        }
        html += TableClose();
    }
    return html;
}

std::string PageHtml(PageKind kind, const std::string& version, const std::string& processor,
                     const std::vector<HtmlSection>& sections) {
    std::string html = PageHead(kind, version, processor);
    for (const HtmlSection& section : sections) html += SectionHtml(section);
    return html + PageEnd();
}

std::string LabelText(const QLabel* label) {
    if (label == nullptr) return std::string();
    return label->text().toLatin1().toStdString();
}

HtmlSection GeneralSection(const MainWindow& window) {
    const auto& captions = window.captions;
    const auto& values = window.values;
    auto rows = [&](const MainRow* begin, const MainRow* end) {
        std::vector<HtmlRow> out;
        for (const MainRow* row = begin; row != end; ++row) {
            out.push_back(
                MakeRow(Text(captions, row->captionIndex), Text(values, row->valueIndex)));
        }
        return out;
    };
    HtmlSection section;
    section.tables.push_back(
        {"Processor Information", rows(std::begin(kProcessorRows), std::end(kProcessorRows))});
    HtmlTable cpuid{"CPUID Information", {}};
    for (const JoinedRow& row : kCpuidRows) {
        std::string value;
        for (int i = 0; i < 3 && row.values[i] >= 0; ++i) {
            if (i > 0) value += " / ";
            value += Text(values, row.values[i]);
        }
        cpuid.rows.push_back(MakeRow(row.name, value));
    }
    section.tables.push_back(std::move(cpuid));
    section.tables.push_back(
        {"CPU & Bus Speed", rows(std::begin(kSpeedRows), std::end(kSpeedRows))});
    section.tables.push_back(
        {"Basic Cache Information", rows(std::begin(kBasicCacheRows), std::end(kBasicCacheRows))});
    return section;
}

HtmlSection FlagsSection(const ControlArray<TagLabel>& captions,
                         const ControlArray<TagLabel>& values, bool withHeading) {
    HtmlSection section;
    if (withHeading) section.heading = "Flags";
    HtmlTable standard{"Standard Flags", {}};
    for (int tag : kStandardFlagTags) standard.rows.push_back(FlagRow(captions, values, tag));
    HtmlTable extended{"Extended Flags", {}};
    for (int tag : kExtendedFlagTags) extended.rows.push_back(FlagRow(captions, values, tag));
    section.tables.push_back(std::move(standard));
    section.tables.push_back(std::move(extended));
    return section;
}

HtmlSection CacheSection(const ControlArray<TagLabel>& captions,
                         const ControlArray<TagLabel>& values, bool withHeading) {
    HtmlSection section;
    if (withHeading) section.heading = "Cache";
    section.tables.push_back(
        {"L1 Cache Information:",
         CacheRows(captions, values, std::begin(kL1CacheRows), std::end(kL1CacheRows))});
    HtmlTable l2{"L2 Cache Information:",
                 CacheRows(captions, values, std::begin(kL2CacheRows), std::end(kL2CacheRows))};
    HtmlRow ratio = MakeRow(Text(captions, kRatioCaption), Text(values, kRatioCell));
    // In the whole report the ratio row is always light.
    if (withHeading) ratio.fixedColor = kRowLight;
    l2.rows.push_back(std::move(ratio));
    section.tables.push_back(std::move(l2));
    return section;
}

HtmlSection OsSection(const ControlArray<TagLabel>& captions, const ControlArray<TagLabel>& values,
                      bool withHeading) {
    HtmlSection section;
    if (withHeading) section.heading = "Operating System";
    HtmlTable windows{"Windows Information", {}};
    for (const MainRow& row : kWindowsRows) {
        windows.rows.push_back(
            MakeRow(Text(captions, row.captionIndex), Text(values, row.valueIndex)));
    }
    section.tables.push_back(std::move(windows));
    return section;
}

std::string ThisPageVersion() {
    return PageVersion(TORVEK_VERSION_MAJOR, TORVEK_VERSION_MINOR, TORVEK_VERSION_PATCH);
}

std::string BuildReportPage(Viewer& viewer, const ReportSections& sections) {
    std::vector<HtmlSection> parts;
    if (sections.general) parts.push_back(GeneralSection(viewer.mainWindow()));
    if (sections.flags) {
        const DetailWindow& flags = viewer.flagsWindow();
        parts.push_back(FlagsSection(flags.captions, flags.values, true));
    }
    if (sections.cache) {
        const DetailWindow& cache = viewer.cacheWindow();
        parts.push_back(CacheSection(cache.captions, cache.values, true));
    }
    if (sections.os) {
        const DetailWindow& sysInfo = viewer.sysInfoWindow();
        parts.push_back(OsSection(sysInfo.captions, sysInfo.values, true));
    }
    return PageHtml(PageKind::Report, ThisPageVersion(), ProcessorEntry(viewer.mainWindow()),
                    parts);
}

std::string BuildFlagsPage(Viewer& viewer) {
    const DetailWindow& flags = viewer.flagsWindow();
    return PageHtml(PageKind::Flags, ThisPageVersion(), ProcessorEntry(viewer.mainWindow()),
                    {FlagsSection(flags.captions, flags.values, false)});
}

std::string BuildCachePage(Viewer& viewer) {
    const DetailWindow& cache = viewer.cacheWindow();
    return PageHtml(PageKind::Cache, ThisPageVersion(), ProcessorEntry(viewer.mainWindow()),
                    {CacheSection(cache.captions, cache.values, false)});
}

std::string BuildOsPage(Viewer& viewer) {
    const DetailWindow& sysInfo = viewer.sysInfoWindow();
    return PageHtml(PageKind::OsInfo, ThisPageVersion(), ProcessorEntry(viewer.mainWindow()),
                    {OsSection(sysInfo.captions, sysInfo.values, false)});
}

std::string WritePageFile(const std::string& fileName, const std::string& page) {
    return platform::WriteOutput(fileName, page);
}

bool SavePage(Viewer& viewer, const std::string& page) {
    SaveFileDialog& dialog = viewer.saveDialog;
    // A name left by a screen shot is no page's name.
    if (dialog.filter == kBitmapFilter) dialog.fileName.clear();
    dialog.filter = kHtmlFilter;
    // A name typed without extension becomes an HTML file, not a bitmap.
    dialog.defaultExtension = "htm";
    if (!ShowSaveDialog(dialog, viewer.dialogs())) return false;
    const std::string error = WritePageFile(dialog.fileName, page);
    if (!error.empty()) ShowSaveFailure(viewer, error, kSaveHtmlTitle);
    return error.empty();
}

void SaveReport(Viewer& viewer, const ReportSections& sections) {
    SavePage(viewer, BuildReportPage(viewer, sections));
}

void SaveFlagsPage(Viewer& viewer) {
    SavePage(viewer, BuildFlagsPage(viewer));
}

void SaveCachePage(Viewer& viewer) {
    SavePage(viewer, BuildCachePage(viewer));
}

void SaveOsPage(Viewer& viewer) {
    SavePage(viewer, BuildOsPage(viewer));
}

}  // namespace torvek::viewer
