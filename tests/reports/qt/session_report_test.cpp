/*
 * Checks the session report at three depths: the scenes that session_report_pages lays out, the
 * text drawn from the written PDF, and the pixels of its rendered graph page. Fixture supplies a
 * synthetic run and two maps that differ in three cells; a test adjusts that input, builds the
 * report and compares it with fixed texts or with figures from the statistics and map helpers.
 * Tests that read text or pixels back from the PDF run poppler's command-line tools and skip when
 * the tool is absent. The rest look at scene items or raw file bytes and need no outside tool.
 */
#include "reports/qt/session_report.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "definitions/output_channels.h"
#include "maps/map_compare.h"
#include "reports/session_stats.h"
#include "support/external_tool.h"
#include "support/temp_dir.h"
#include "telemetry/channels.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/sample_channels.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "widgets/time_bands.h"
#include "widgets/widget_test_support.h"

namespace qz {
namespace {

// Rounds to one decimal, so that a computed curve looks like readings of limited resolution: 2400
// + 1600 sin(0.025) is 2439.996 and becomes 2440. The report picks a row's decimals from its
// lowest and highest values, so unrounded sines would push the rows to the three-decimal cap.
double tenths(double value) {
    return std::round(value * 10.0) / 10.0;
}

// A 500 s run at four samples a second from a line profile: six channels delivered, the rest not.
std::vector<Sample> session(std::size_t count) {
    std::vector<Sample> samples;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k);
        Sample s;
        // Sample k is stamped k quarter-seconds after the start, so 2000 samples span 1999 × 0.25
        // = 499.75 s, a quarter short of the full 500.
        s.timestamp = 1718028000.0 + t * 0.25;
        s.rpm = tenths(2400 + 1600 * std::sin(t / 40.0));
        s.map = tenths(60 + 35 * std::sin(t / 55.0));
        s.tps = tenths(30 + 28 * std::sin(t / 30.0));
        // Warms steadily from 40 towards 90; with 2000 samples the last value, 89.975, rounds to
        // 90. The division by count is reached only inside the loop, so a count of zero gives an
        // empty run and no division by zero.
        s.clt = tenths(40 + 50 * t / static_cast<double>(count));
        s.afr = tenths(14.7 + 1.5 * std::cos(t / 25.0));
        s.battery = tenths(13.8 + 0.3 * std::sin(t / 9.0));
        s.valid = true;
        // The statistics go by this set and not by the field values, so the fields left at their
        // defaults are not taken for readings of zero.
        s.delivered = LINE_PROFILE_CHANNELS;
        samples.push_back(s);
    }
    return samples;
}

// The input points at the two maps beside it, so a copied Fixture would still point at the maps of
// the original, and a copied input must not outlive the Fixture it came from. map_a is declared
// before map_b because map_b is cloned from it during initialization.
struct Fixture {
    MapData map_a{"Base Map", 16, 16};
    MapData map_b = map_a.clone("Mapa afinado");
    SessionReportInput input;

    Fixture() {
        // Three cells change, two of them at opposite corners of the 16 by 16 grid, with both
        // signs and a fraction among the differences. The first test counts on exactly three.
        map_b.values[0][0] += 1.5;
        map_b.values[3][7] -= 0.25;
        map_b.values[15][15] += 4;
        input.program = "QZ MOTOR GARAGE 0.1.0";
        input.exported_at = "2026-12-17 04:25";
        input.profile = "MegaSquirt";
        input.port = "/dev/ttyUSB0";
        input.signature = "speeduino 202310";
        input.samples = session(2000);
        input.map_a = &map_a;
        input.map_b = &map_b;
    }
};

// Runs pdftotext and returns what it prints. The tool's path is dereferenced unchecked, so the
// calling test must have passed REQUIRE_TOOL first. A failing run is recorded as a failure but
// does not stop the test; whatever was printed is still returned.
std::string pdftotext(const std::filesystem::path& pdf, std::vector<std::string> options = {}) {
    const auto tool = test::find_tool("pdftotext");
    // The -layout option keeps the cells of a table row on one text line, which the row checks
    // rely on.
    std::vector<std::string> args = {tool->string(), "-layout"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(pdf.string());
    // A dash as the output name sends the text to standard output, where run.out picks it up;
    // without it the tool would write a file beside the PDF.
    args.push_back("-");
    const test::ToolRun run = test::run_tool(args);
    EXPECT_EQ(run.exit_code, 0);
    return run.out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits on runs of white space, so the padding that pdftotext puts between columns vanishes and
// rows can be compared word by word.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave the helper and the test would go on. It expands to an if without braces, so an else
// must not follow it.
#define REQUIRE_TOOL(name)      \
    if (!test::find_tool(name)) \
    GTEST_SKIP() << name " (poppler-utils) is not installed: run scripts/setup.sh"

// Writes one report with an extra channel, then reads it back as a whole for the header, the
// channel rows and the map cells, and page by page for the page numbers.
TEST(SessionReport, TextHoldsTheHeaderEveryChannelAndThePageNumbers) {
    REQUIRE_TOOL("pdftotext");
    Fixture f;
    // The third member is left empty, so no resolution is stated and the Lambda row must take its
    // decimals from its values, as the built-in channels do. Its place in this list, 0, is also
    // its index in each sample's extra values.
    f.input.extra_channels = {{"Lambda", "λ", {}}};
    for (Sample& s : f.input.samples)
        s.extra = std::make_shared<const std::vector<double>>(std::vector<double>{s.afr / 14.7});
    test::TempDir dir;
    const auto path = dir.file("informe.pdf");
    write_session_report(path, f.input);
    const std::string text = pdftotext(path);

    const SessionTimes times = session_times(f.input.samples);
    // The duration drops its fraction: 499.75 s is 8 × 60 + 19.75, printed as 8 min 19 s. The
    // start and end are formatted by the same helper the test calls, so the check holds in
    // whatever time zone it runs.
    for (const std::string& field :
         {std::string("Informe de sesión"), std::string("QZ MOTOR GARAGE 0.1.0"),
          std::string("2026-12-17 04:25"), std::string("MegaSquirt"), std::string("/dev/ttyUSB0"),
          std::string("speeduino 202310"), local_date_time_text(times.start),
          local_date_time_text(times.end), std::string("8 min 19 s"), std::string("2000")})
        EXPECT_TRUE(contains(text, field)) << field;

    // Each channel's row: its title, then lowest, mean and highest at one resolution (the finer
    // of the lowest and highest, at most three decimals), or three dashes for a channel the
    // profile never sent.
    const auto at_row_resolution = [](const ChannelStats& s) {
        // One number of decimals serves all three values: if the lowest needs one decimal and the
        // highest none, both are printed with one, and so is the mean, however long its own
        // fraction is.
        const int d = std::max(text::decimals_used(s.min, 3), text::decimals_used(s.max, 3));
        return std::vector<std::string>{text::fixed(s.min, d), text::fixed(s.mean, d),
                                        text::fixed(s.max, d)};
    };
    const auto stats = channel_stats(f.input.samples);
    const auto lines = lines_of(text);
    // Finds the first line that starts with the title and returns its last three words; an empty
    // list, when nothing matches, fails the comparison that follows. At least one more word, such
    // as the unit, must stand between title and values: Lambda, λ and three numbers make five
    // words, more than 1 + 3. The size test must come before std::equal, which would otherwise
    // read past the end of a short line.
    const auto row_words = [&](const std::string& title) {
        for (const std::string& line : lines) {
            const auto words = words_of(line);
            const auto title_words = words_of(title);
            if (words.size() > title_words.size() + 3 &&
                std::equal(title_words.begin(), title_words.end(), words.begin()))
                return std::vector<std::string>(words.end() - 3, words.end());
        }
        return std::vector<std::string>{};
    };
    for (const ChannelInfo& info : channel_table()) {
        SCOPED_TRACE(std::string(info.title));
        const ChannelStats& s = stats[static_cast<std::size_t>(info.id)];
        const std::vector<std::string> expected =
            s.count ? at_row_resolution(s) : std::vector<std::string>{"—", "—", "—"};
        EXPECT_EQ(row_words(std::string(info.title)), expected);
        // Ties the two sides together: a channel has readings exactly when the profile delivers
        // it, so a row of dashes cannot pass merely because the statistics lost a channel.
        EXPECT_EQ(s.count > 0, LINE_PROFILE_CHANNELS.has(info.id));
    }
    const ChannelStats lambda = extra_channel_stats(f.input.samples, 0);
    EXPECT_EQ(row_words("Lambda"), at_row_resolution(lambda));

    // Map A, and the three cells where map B differs.
    EXPECT_TRUE(contains(text, "Mapa A · Base Map"));
    EXPECT_TRUE(contains(text, "Mapa B · Mapa afinado"));
    const MapComparison comparison = compare_map_cells(f.map_a, f.map_b);
    // The loop below would pass without checking anything if the comparison came back empty, so
    // the count is asserted first.
    ASSERT_EQ(comparison.cells.size(), 3u);
    EXPECT_TRUE(contains(text, comparison_summary(comparison)));
    for (const CellDifference& cell : comparison.cells) {
        const auto texts = difference_row_texts(cell);
        // The cell's name may hold spaces and is split into words, while the remaining texts are
        // taken whole and so must be single words. The line has to equal this list exactly, so
        // nothing else may share the row.
        std::vector<std::string> expected = words_of(texts[0]);
        expected.insert(expected.end(), texts.begin() + 1, texts.end());
        bool found = false;
        for (const std::string& line : lines) found = found || words_of(line) == expected;
        EXPECT_TRUE(found) << texts[0];
    }

    // Every page carries its own number out of the total.
    const std::size_t pages = session_report_pages(f.input).pages.size();
    EXPECT_EQ(pages, 3u);  // header and channels, graphs, map A with the comparison
    for (std::size_t k = 1; k <= pages; ++k) {
        const std::string n = std::to_string(k);
        // The options -f and -l with the same number limit the text to one page, so a number
        // printed on the wrong page is not found. The tool counts pages from 1, as the footer
        // does.
        const std::string page_text = pdftotext(path, {"-f", n, "-l", n});
        EXPECT_TRUE(contains(page_text, "Página " + n + " de " + std::to_string(pages))) << k;
    }
}

// Renders the graph page and counts, inside each band's plot box, the pixels close to that band's
// color. The box positions come from the functions that give the graph area and its bands, so the
// test follows a change of layout.
TEST(SessionReport, EachGraphBandHasCurvePixelsInItsColor) {
    REQUIRE_TOOL("pdftoppm");
    Fixture f;
    // A second report whose source sent engine speed only: the other bands must stay empty.
    SessionReportInput rpm_only = f.input;
    // Only the delivered set shrinks; the other fields keep their full curves. Bands that stay
    // empty therefore show that the graphs go by what was delivered and not by the values present.
    for (Sample& s : rpm_only.samples) s.delivered = {Channel::rpm};

    test::TempDir dir;
    const auto bands = standard_time_bands();
    const Box area = session_report_graph_area();
    constexpr double SCALE = 2.0;  // 144 dots per inch: two pixels a point
    // The boxes are measured from the corner of the graph area, in points. The area's own offset
    // is added later, when they are turned into pixels.
    const auto boxes = time_band_plot_boxes(bands.size(), area.x1 - area.x0, area.y1 - area.y0);

    const auto colored_pixels = [&](const SessionReportInput& input, const std::string& name) {
        const auto pdf = dir.file(name + ".pdf");
        write_session_report(pdf, input);
        // graph_page counts from 0 and pdftoppm from 1.
        const std::string page = std::to_string(session_report_pages(input).graph_page + 1);
        const auto tool = test::find_tool("pdftoppm");
        // With -singlefile the tool adds no page number to the output name, which is why the image
        // can be read back as name.png.
        const test::ToolRun run =
            test::run_tool({tool->string(), "-png", "-r", "144", "-f", page, "-l", page,
                            "-singlefile", pdf.string(), dir.file(name).string()});
        EXPECT_EQ(run.exit_code, 0);
        const QImage image(QString::fromStdString(dir.file(name + ".png").string()));
        // The pixel boxes assume two pixels a point; at another resolution they would lie over the
        // wrong part of the page.
        EXPECT_EQ(image.width(), std::lround(REPORT_PAGE_WIDTH * SCALE / 1.0));
        std::vector<int> counts;
        for (std::size_t k = 0; k < bands.size(); ++k) {
            const QColor want = bands[k].color.qcolor();
            int count = 0;
            // Starts one pixel inside the box and stops short of its far edge, so that lines drawn
            // along the border are not counted as curve.
            for (int y = int((area.y0 + boxes[k].y0) * SCALE) + 1;
                 y < int((area.y0 + boxes[k].y1) * SCALE) - 1; ++y)
                for (int x = int((area.x0 + boxes[k].x0) * SCALE) + 1;
                     x < int((area.x0 + boxes[k].x1) * SCALE) - 1; ++x) {
                    const QColor got = image.pixelColor(x, y);
                    // Smoothing blends the edge of a curve with its background, so a pixel counts
                    // when red, green and blue are each less than 24 steps from the wanted color.
                    // The comparison yields 0 or 1, which is added to the count.
                    count += std::abs(got.red() - want.red()) < 24 &&
                             std::abs(got.green() - want.green()) < 24 &&
                             std::abs(got.blue() - want.blue()) < 24;
                }
            counts.push_back(count);
        }
        return counts;
    };

    const auto full = colored_pixels(f.input, "full");
    for (std::size_t k = 0; k < bands.size(); ++k) EXPECT_GT(full[k], 400) << bands[k].title;
    const auto single = colored_pixels(rpm_only, "rpm_only");
    EXPECT_GT(single[0], 400);
    // Zero is strict: the grid, labels or a neighbor's curve must not come within the tolerance of
    // a band's color inside its box either. Band 0, checked above, is the one that shows engine
    // speed.
    for (std::size_t k = 1; k < bands.size(); ++k) EXPECT_EQ(single[k], 0) << bands[k].title;
}

// Adding 2 to every cell leaves none equal, not even the three the fixture had already changed,
// whose differences become 3.5, 1.75 and 6. The list of 16 × 16 = 256 cells must then run over
// several pages without losing or repeating a row.
TEST(SessionReport, EveryPageIsFramedAndLongListsRunOn) {
    Fixture f;
    // Every cell differs: 256 listed cells take more than one page.
    for (auto& row : f.map_b.values)
        for (double& v : row) v += 2;
    f.input.samples.resize(3);
    const SessionReportPages report = session_report_pages(f.input);
    const std::size_t total = report.pages.size();
    // The channel page and the graph page take two, so four or more means that the map and its
    // comparison did not fit on one.
    ASSERT_GE(total, 4u);
    std::size_t listed = 0;
    for (std::size_t k = 0; k < total; ++k) {
        SCOPED_TRACE(k);
        bool numbered = false;
        for (const TextItem& t : test::items_of<TextItem>(report.pages[k])) {
            numbered = numbered ||
                       t.text == "Página " + std::to_string(k + 1) + " de " + std::to_string(total);
            // The fixture's maps have no axes, so a cell is named by row and column: the text
            // starts with R and holds " / C". rfind with position 0 looks at the start only.
            listed += t.text.rfind("R", 0) == 0 && contains(t.text, " / C");
            EXPECT_GE(t.at.y, 0);
            // Keeps the position of every text at least 12 points above the foot of the page, so a
            // list that fails to break shows up here.
            EXPECT_LE(t.at.y, REPORT_PAGE_HEIGHT - 12);
            EXPECT_GE(t.at.x, 0);
            EXPECT_LE(t.at.x, REPORT_PAGE_WIDTH);
        }
        EXPECT_TRUE(numbered);
    }
    EXPECT_EQ(listed, 256u);

    // Identical maps list nothing; no samples and no map still give a report.
    f.map_b = f.map_a.clone("Copia");
    // The fixture's input needs no change for the clone above, since it points at f.map_b, which
    // was assigned in place. The bare input has neither samples nor maps and loses the map page,
    // which leaves two.
    SessionReportInput bare;
    EXPECT_EQ(session_report_pages(bare).pages.size(), 2u);
    const auto same = session_report_pages(f.input).pages;
    bool said = false;
    for (const Scene& page : same)
        for (const TextItem& t : test::items_of<TextItem>(page))
            said = said || t.text == "Sin diferencias con el mapa A.";
    EXPECT_TRUE(said);
}

// Collects the texts of all pages from the scenes, without writing a PDF. The loop runs over a
// member of the temporary result, which keeps the whole result alive until the loop ends; going
// through a function call on that temporary instead would not.
std::vector<std::string> page_texts(const SessionReportInput& input) {
    std::vector<std::string> texts;
    for (const Scene& page : session_report_pages(input).pages)
        for (const TextItem& t : test::items_of<TextItem>(page)) texts.push_back(t.text);
    return texts;
}

// Matches a whole text item, unlike contains, so a label such as "Puerto" is not found inside a
// longer sentence.
bool has_text(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A replay's report names the log and when it was recorded, and its session's times are the
// log's; a live session's names its own profile and port, not the ones chosen since.
TEST(SessionReport, TheSourceIsTheReplayedLogOrTheLiveLink) {
    Fixture f;
    f.input.samples.resize(40);  // 10 s of samples from 2024-06-10
    f.input.source.kind = SampleSource::Kind::replay;
    f.input.source.file = "registro_2024-06-10_14-00-00.csv";
    // The recorded start is the first sample's own stamp, 1718028000, which the report must print
    // after "Grabado el". The fortieth sample lies 39 × 0.25 = 9.75 s later and gives the end.
    f.input.source.recorded_start = f.input.samples.front().timestamp;
    std::vector<std::string> texts = page_texts(f.input);
    EXPECT_TRUE(has_text(texts, "Fuente"));
    EXPECT_TRUE(has_text(texts, "Reproducción de registro_2024-06-10_14-00-00.csv"));
    EXPECT_TRUE(has_text(texts, "Grabado el " + local_date_time_text(1718028000.0)));
    EXPECT_TRUE(has_text(texts, local_date_time_text(1718028000.0 + 39 * 0.25)));  // its end
    // The fixture's input still carries this profile and port, so their absence shows that a
    // replay leaves them out, labels included.
    for (const char* live_only : {"Perfil", "Puerto", "MegaSquirt", "/dev/ttyUSB0"})
        EXPECT_FALSE(has_text(texts, live_only)) << live_only;

    // Starts from a fresh source so that the file name and recorded start of the replay do not
    // linger. The profile and port set below differ from those in the input, which tells the
    // session's own link from the one chosen since.
    f.input.source = SampleSource{};
    f.input.source.kind = SampleSource::Kind::live;
    f.input.source.profile = "Speeduino";
    f.input.source.port = "/dev/ttyACM0";
    texts = page_texts(f.input);
    EXPECT_TRUE(has_text(texts, "Speeduino"));
    EXPECT_TRUE(has_text(texts, "/dev/ttyACM0"));
    EXPECT_FALSE(has_text(texts, "Fuente"));
}

// Maps with axes name the cells of the comparison by their bins, as the comparison tab does, and
// the difference column says which way it runs.
TEST(SessionReport, ComparedCellsAreNamedByRpmAndLoad) {
    Fixture f;
    // Two rows of load by three columns of engine speed. The input keeps pointers to these local
    // maps, so they must live until page_texts has returned.
    MapData a("VE", 2, 3);
    a.values = {{50, 55, 60}, {70, 75, 80}};
    a.row_axis = MapAxis{"MAP", "kPa", {50, 100}};
    a.col_axis = MapAxis{"RPM", "rpm", {1500, 2500, 3500}};
    MapData b = a.clone("VE afinado");
    // Row 1, column 1 is the only cell that changes, from 75 to 77.5. Its bins are 100 kPa and
    // 2500 rpm, which gives the name and the +2.50 expected below.
    b.values[1][1] += 2.5;
    f.input.map_a = &a;
    f.input.map_b = &b;
    const std::vector<std::string> texts = page_texts(f.input);
    EXPECT_TRUE(has_text(texts, "B − A"));
    EXPECT_FALSE(has_text(texts, "Diferencia"));
    EXPECT_TRUE(has_text(texts, "2500 rpm · 100 kPa"));
    EXPECT_TRUE(has_text(texts, "+2.50"));
    // With axes on both sides no cell may fall back to its row and column name.
    for (const std::string& t : texts) EXPECT_EQ(t.find(" / C"), std::string::npos) << t;
}

// The channels of the report are the session's own, by the names its samples carry: a definition
// loaded after an adapter's session lends its units to the names it shares, never its names to
// the adapter's values; a resolution the source states is the row's.
TEST(SessionReport, ChannelsAreTheSessionsOwnWhateverDefinitionIsLoaded) {
    // The definition shares PID_10 with the adapter and has pulseWidth1 of its own. The shared
    // name must lend its unit and its 0.01 scale; the other must not appear.
    const OutputChannelDefinition ms3 = parse_output_channels(
        "[MegaTune]\nsignature = \"x\"\n[OutputChannels]\nochBlockSize = 4\n"
        "pulseWidth1 = scalar, U16, 0, \"ms\", 0.001, 0\n"
        "PID_10 = scalar, U16, 2, \"g/s\", 0.01, 0\n");
    std::vector<Sample> samples(2);
    for (Sample& s : samples) {
        s.valid = true;
        s.tps = 25.098039215686274;
        s.delivered = ChannelSet{Channel::tps};
        // There is one value for each adapter quantity, so positions match the channel names, but
        // all are NaN. The unit and decimals checked below can therefore not have been worked out
        // from readings.
        s.extra = std::make_shared<std::vector<double>>(obd::pid_quantities().size(), NAN);
        s.channels = obd_sample_channels();
    }
    const MapData map;
    const SessionReportInput input = session_report_input("QZ", samples, map, map, &ms3);
    ASSERT_EQ(input.extra_channels.size(), obd::pid_quantities().size());
    EXPECT_EQ(input.extra_channels[0].title, "PID_03");
    const auto maf = obd::quantity_index("PID_10");
    // The index is optional and is dereferenced next, so a missing name has to end the test here.
    ASSERT_TRUE(maf);
    EXPECT_EQ(input.extra_channels[*maf].unit, "g/s");
    // A scale of 0.01 means steps of a hundredth, hence two decimals.
    EXPECT_EQ(input.extra_channels[*maf].decimals, 2);
    for (const ReportChannel& channel : input.extra_channels)
        EXPECT_NE(channel.title, "pulseWidth1");
}

TEST(SessionReport, WritingReplacesWholeOrFailsWithTheSystemsMessage) {
    Fixture f;
    f.input.samples.resize(10);
    test::TempDir dir;
    const auto path = dir.file("informe.pdf");
    // Fills the target with a long run of one letter first. If the report were written over it in
    // place, a longer old file would leave its tail behind, and the search for "xxxx" below would
    // find it.
    test::write_file_bytes(path, std::string(100000, 'x'));
    write_session_report(path, f.input);
    const std::string bytes = test::read_file_bytes(path);
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(bytes.find("xxxx"), std::string::npos);

    // The folders do not exist, and the writer must report that as a FileError instead of creating
    // them or returning quietly.
    EXPECT_THROW(write_session_report(dir.file("no/such/folder/informe.pdf"), f.input), FileError);
}

}  // namespace
}  // namespace qz
