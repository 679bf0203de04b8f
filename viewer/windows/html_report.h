// The HTML pages: the whole report of the Save HTML dialog and the one-window pages of the feature
// flags, cache and system information windows. The page is built from the texts the windows show,
// as single-byte text; the pieces are pure functions so that they can be fed tables of texts.
#pragma once

#include <string>
#include <vector>

#include "viewer/core/controls.h"

namespace torvek::viewer {

class DetailWindow;
class MainWindow;
class Viewer;

// The four kinds of page; each has its own title.
enum class PageKind { Report, Flags, Cache, OsInfo };

// One row of a table. A continuation row (the second TLB of a pair) has no name. A row with a
// fixed colour takes it and does not advance the alternation.
struct HtmlRow {
    std::string name;
    std::string value;
    bool continuation = false;
    std::string fixedColor;
};

struct HtmlTable {
    std::string name;
    std::vector<HtmlRow> rows;
};

// A section: its tables, and the big heading in front of the first one (empty: none).
struct HtmlSection {
    std::string heading;
    std::vector<HtmlTable> tables;
};

// Row colours.
inline constexpr const char* kRowGrey = "#CCCCCC";
inline constexpr const char* kRowLight = "#F0F0F0";

// Replaces &, <, >, and " by their character references, so that a text from outside the program
// shows as text and never as markup.
std::string EscapeHtml(const std::string& text);

// The version as the title block writes it: major, minor and revision without leading zeros.
std::string PageVersion(int major, int minor, int revision);

// Pieces 1 to 4: document head, font line, title block, processor line. `version` is written as
// it is; `processor` (the selector's entry) is escaped.
std::string PageHead(PageKind kind, const std::string& version, const std::string& processor);
// The closing line.
std::string PageEnd();

// A table's opening, one row, a continuation row, a table's closing. Names and values are
// escaped; table names are the program's own and written as they are.
std::string TableOpen(const std::string& name);
std::string TableRow(const std::string& color, const std::string& name, const std::string& value);
std::string ContinuationRow(const std::string& color, const std::string& value);
std::string TableClose();

// The big headings of the whole report ("Flags", "Cache", "Operating System").
std::string BigHeading(const std::string& heading);

// A section: its heading (if any) joined to the first table's opening, then every table with
// its rows in alternating colours beginning with grey.
std::string SectionHtml(const HtmlSection& section);

// A whole page: pieces 1 to 4, the sections, the closing line.
std::string PageHtml(PageKind kind, const std::string& version, const std::string& processor,
                     const std::vector<HtmlSection>& sections);

// --- sections read from the windows' labels -------------------------------------------------

// A label's text as single-byte text (characters outside Latin-1 read "?"); empty for a missing
// label.
std::string LabelText(const QLabel* label);

// The general section from the main window (whole report only).
HtmlSection GeneralSection(const MainWindow& window);
// The flags section from the feature flags window's labels. `withHeading`: the whole report's.
HtmlSection FlagsSection(const ControlArray<TagLabel>& captions,
                         const ControlArray<TagLabel>& values, bool withHeading);
// The cache section from the cache window's labels. In the whole report (`withHeading`) the
// ratio row is always light; on the cache page it takes the next colour.
HtmlSection CacheSection(const ControlArray<TagLabel>& captions,
                         const ControlArray<TagLabel>& values, bool withHeading);
// The operating-system section from the system information window's labels.
HtmlSection OsSection(const ControlArray<TagLabel>& captions, const ControlArray<TagLabel>& values,
                      bool withHeading);

// --- the writers ---------------------------------------------------------------------------

// The sections of the whole report, in the dialog's order.
struct ReportSections {
    bool general = true;
    bool flags = false;
    bool cache = false;
    bool os = false;
};

// The version of this build as the pages write it.
std::string ThisPageVersion();

// The whole report as the windows read now; no window is shown.
std::string BuildReportPage(Viewer& viewer, const ReportSections& sections);
// The one-window pages as the windows read now.
std::string BuildFlagsPage(Viewer& viewer);
std::string BuildCachePage(Viewer& viewer);
std::string BuildOsPage(Viewer& viewer);

// Writes a page to a file by the rules of platform::OutputFile (an earlier file is replaced only
// by a whole page, a link followed, a directory refused). Empty on success, else
// "cannot write FILE: REASON".
std::string WritePageFile(const std::string& fileName, const std::string& page);

// Asks for a file name in the shared save dialog (HTML filter; after a screen shot with an empty
// name, else with the last name) and writes the page. False when cancelled or not written; a page
// that cannot be written is told in a message box.
bool SavePage(Viewer& viewer, const std::string& page);

// The dialog's "Ok" with sections ticked, and the windows' "Save HTML" buttons.
void SaveReport(Viewer& viewer, const ReportSections& sections);
void SaveFlagsPage(Viewer& viewer);
void SaveCachePage(Viewer& viewer);
void SaveOsPage(Viewer& viewer);

}  // namespace torvek::viewer
