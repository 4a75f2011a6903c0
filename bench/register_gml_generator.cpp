// Writes a large register GML file for the reader benchmark: EGiB parcels,
// buildings and boundary points, GESUT conduits, devices, manholes and
// elevation points, BDOT500 structures and fences, each with a graphic
// presentation and a label, laid out as register programs write them.
//
//   bench_register_gml_generator <size in MB> <output path> [--lifecycle] [--contours]
//                                [--sparse-presentations] [--overhead] [--landuse]
//
// With --lifecycle every tenth parcel and conduit is a closed version (a dated
// lifecycle end, the boundary points of those rounds with a blank one), every
// fourth round is written as bare features of one gml:featureMembers
// container, and every 500th round adds a cadastral unit.  With --contours
// every round adds two land-use contours side by side over the parcel and
// one soil-class contour covering both, each with its label.  With
// --overhead every round adds an overhead line (power and telecommunication
// in turn) over three poles, every tenth of them a closed version (an end
// of version) over poles that are current; its identifiers come from a
// generator of their own, so the rest of the content stays as without it.
// With --landuse every parcel gets the land-use contour (OFU R, the square
// around the parcel) and the soil-class contour (OZU R, OZK VI, the
// parcel's own outline) of the land-use row it carries, each with its
// label; their identifiers too come from a generator of their own.
//
// The content is deterministic (a fixed seed), so runs can be compared.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

// Every writer below builds a whole feature as one string and hands it to this class, which wraps
// it, leaves it out or passes it on. Its running size is what ends the loop in main, and its bare
// flag decides whether a feature gets a featureMember element of its own. One Writer serves the
// whole file, so the size and the presentation count carry over from round to round.
class Writer {
public:
    explicit Writer(std::ofstream& out) : m_out(out) {}

    /// Leaves out every fourth presentation.
    bool sparse_presentations = false;

    // Takes one complete element with its closing tag and final newline, since nothing is added
    // between features. A feature that is left out adds nothing to the size.
    void feature(const std::string& text) {
        // A presentation is known by its opening tag near the start of the text: the name is found
        // at index 4 after "<egb" and at 3 after "<ot", both below 8. The trailing space keeps the
        // closing tag from matching. The counter stands last in the condition, so it moves only
        // for presentations in sparse mode; numbers 0, 4, 8 and so on are left out, the very first
        // one included.
        if (sparse_presentations && text.find(":PrezentacjaGraficzna ") != std::string::npos &&
            text.find(":PrezentacjaGraficzna ") < 8 && m_presentations++ % 4 == 0) {
            return;
        }
        // Inside a featureMembers container the features are direct children, so a featureMember
        // wrapper here would nest one container in the other.
        if (m_bare) {
            m_out << text;
            m_written += text.size();
            return;
        }
        m_out << "<gml:featureMember>\n" << text << "</gml:featureMember>\n";
        // The two wrapper lines take 41 bytes, which 40 stands for closely enough. The header and
        // the featureMembers tags are not counted either, so the total is an estimate of the file
        // size, not the exact size.
        m_written += text.size() + 40;
    }
    // Features written between these calls stand bare in one featureMembers container.
    void begin_members() {
        // Must be paired with end_members and not nested: the flag is a plain bool, so a second
        // opening would write a second tag but a single close would already end bare mode.
        m_out << "<gml:featureMembers>\n";
        m_bare = true;
    }
    void end_members() {
        // Has to follow the last feature of the round. Later features are wrapped one by one
        // again.
        m_out << "</gml:featureMembers>\n";
        m_bare = false;
    }
    std::size_t written() const { return m_written; }

private:
    std::ofstream& m_out;
    std::size_t m_written = 0;
    bool m_bare = false;
    // Counts the presentations offered, not those written, and stands still unless sparse mode is
    // on.
    std::size_t m_presentations = 0;
};

// Takes exactly two draws from the generator on each call, so adding or removing one call shifts
// everything drawn after it from the same generator. The result has the 8-4-4-4-12 shape of a
// UUID, but no version or variant bits are set.
std::string uuid(std::mt19937_64& rng) {
    char buffer[40];
    // The two draws are separate statements because their order would be unspecified as arguments
    // of one call, and the output has to be repeatable.
    const auto a = rng();
    const auto b = rng();
    // The text is 36 characters and a terminator, which fits the 40 bytes. The masks keep each
    // group at its width: a gives 32, 16 and 16 bits, b gives 16 and 48, so all 128 bits are used.
    std::snprintf(buffer, sizeof buffer, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(a & 0xffffffffULL),
                  static_cast<unsigned long long>((a >> 32) & 0xffffULL),
                  static_cast<unsigned long long>((a >> 48) & 0xffffULL),
                  static_cast<unsigned long long>(b & 0xffffULL),
                  static_cast<unsigned long long>((b >> 16) & 0xffffffffffffULL));
    return buffer;
}

std::string coord(double value) {
    char buffer[32];
    // Two decimals are centimetres in this metric system. Rounding here also makes equal positions
    // equal as text, for instance a ring's first and last point.
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Places the vertices evenly on a circle of radius size around (n, e), northing before easting,
// starting due north. With 4 vertices and size 8 they are (n+8, e), (n, e+8), (n-8, e) and (n,
// e-8). With close set the first one is repeated, giving the 5 positions a linear ring needs;
// without it the result is an open line.
std::string pos_list(double n, double e, int vertices, double size, bool close) {
    std::string text;
    for (int i = 0; i < vertices; ++i) {
        const double angle = 6.283185307179586 * i / vertices;
        text += coord(n + size * __builtin_cos(angle)) + " " +
                coord(e + size * __builtin_sin(angle)) + " ";
    }
    if (close) {
        // The loop has left a space at the end, so the closing position needs no separator. It
        // equals the vertex at angle 0, where the cosine is 1 and the sine 0.
        text += coord(n + size) + " " + coord(e);
    } else if (!text.empty()) {
        // Drops the separator after the last vertex. The check for empty text matters for zero
        // vertices, as pop_back on an empty string is undefined.
        text.pop_back();
    }
    return text;
}

// Lists the four corners and the first one again, so the ring is closed: (n0, e0), (n1, e0), (n1,
// e1), (n0, e1), (n0, e0). With n0 < n1 and e0 < e1 it turns the same way as pos_list.
std::string rect_list(double n0, double e0, double n1, double e1) {
    return coord(n0) + " " + coord(e0) + " " + coord(n1) + " " + coord(e0) + " " + coord(n1) + " " +
           coord(e1) + " " + coord(n0) + " " + coord(e1) + " " + coord(n0) + " " + coord(e0);
}

// The two forms of one identifier: local goes into lokalnyId, gml is the gml:id of the feature and
// the target of references to it.
struct Ids {
    std::string local;
    std::string gml;
};

Ids ids(std::mt19937_64& rng, const std::string& ns) {
    const std::string local = uuid(rng);
    // The gml:id joins namespace, local identifier and version. The time has dashes where wersjaId
    // has colons, because an XML id may not contain a colon. It is the same moment that identity()
    // writes, so the two must be changed together.
    return {local, ns + "_" + local + "_2024-11-14T11-31-36"};
}

// Gives the identifier block and the two start dates that every feature except a presentation
// begins with; the caller puts it right after the opening tag. cls is the name of the identifier
// type in the schema of the prefix, and ns must be the namespace the Ids were made with, or the
// block and the gml:id would disagree.
std::string identity(const std::string& prefix, const std::string& cls, const Ids& id,
                     const std::string& ns) {
    return "<" + prefix + ":idIIP>\n<" + prefix + ":" + cls + ">\n<" + prefix + ":lokalnyId>" +
           id.local + "</" + prefix + ":lokalnyId>\n<" + prefix + ":przestrzenNazw>" + ns + "</" +
           prefix + ":przestrzenNazw>\n<" + prefix + ":wersjaId>2024-11-14T11:31:36</" + prefix +
           ":wersjaId>\n</" + prefix + ":" + cls + ">\n</" + prefix + ":idIIP>\n<" + prefix +
           ":startObiekt>2022-04-29T09:33:38</" + prefix + ":startObiekt>\n<" + prefix +
           ":startWersjaObiekt>2024-11-14T11:31:36</" + prefix + ":startWersjaObiekt>\n";
}

// Builds a label object that points at its owner by gml:id. The text goes in as it is, without
// escaping, so callers must pass text that is already valid in XML. An empty text gives an empty
// tekst element.
std::string presentation(const std::string& prefix, const std::string& owner,
                         const std::string& code, double n, double e, const std::string& text,
                         int serial, const std::string& id_prefix = "PG") {
    // The object and its point need different ids in one file, so the point's gets an added P:
    // serial 7 gives PG.7 and PGP.7. Another id_prefix opens a separate number series, which is
    // how land-use labels can count by round without meeting the others.
    return "<" + prefix + ":PrezentacjaGraficzna gml:id=\"" + id_prefix + "." +
           std::to_string(serial) + "\">\n<" + prefix + ":kodObiektu>" + code + "</" + prefix +
           ":kodObiektu>\n<" + prefix + ":etykieta>\n<" + prefix + ":Etykieta>\n<" + prefix +
           ":tekst>" + text + "</" + prefix + ":tekst>\n<" + prefix +
           ":geometria>\n<gml:Point gml:id=\"" + id_prefix + "P." + std::to_string(serial) +
           "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:pos>" + coord(n + 0.5) + " " +
           coord(e + 0.5) + "</gml:pos>\n</gml:Point>\n</" + prefix + ":geometria>\n<" + prefix +
           ":justyfikacja>5</" + prefix + ":justyfikacja>\n<" + prefix +
           ":katObrotu>6.16624824729597</" + prefix + ":katObrotu>\n</" + prefix +
           ":Etykieta>\n</" + prefix + ":etykieta>\n<" + prefix +
           ":obiektPrzedstawiany xlink:href=\"" + owner + "\"/>\n</" + prefix +
           ":PrezentacjaGraficzna>\n";
}

/// The optional parts of the file the command line asks for.
struct Options {
    bool lifecycle = false;
    bool contours = false;
    bool sparse = false;
    bool overhead = false;
    bool landuse = false;
};

/// The generators of coordinates and identifiers, the namespaces and the
/// presentation serial shared by every round.
struct Generator {
    explicit Generator(Writer& out) : writer(out) {}

    Writer& writer;
    // The main generator feeds the places and most identifiers. The cadastral unit and the
    // contours of --contours draw from it too, so those options change the values of everything
    // drawn after them.
    std::mt19937_64 rng{20240101};
    // Overhead lines and land-use contours have generators of their own, so switching them on
    // leaves the draws of the main one alone. They still add to the size, so the file reaches its
    // target in fewer rounds.
    std::mt19937_64 overhead_rng{20240202};
    std::mt19937_64 landuse_rng{20240303};
    // Northing and easting in metres. The envelope in write_header repeats these ranges as text
    // and has to follow a change here. The engine's sequence is fixed by the C++ standard, but the
    // distribution's algorithm is not, so files compare only between builds with the same standard
    // library.
    std::uniform_real_distribution<double> north{5700000.0, 5800000.0};
    std::uniform_real_distribution<double> east{8400000.0, 8500000.0};
    const std::string egb_ns = "PL.PZGiK.1004.EGiB";
    const std::string ges_ns = "PL.PZGIK.0000.GESUT";
    const std::string ot_ns = "PL.PZGiK.1004.BDOT500";
    // Raised before each use, so the first label is 1. It goes up even when the Writer leaves the
    // label out, so a sparse file has gaps in the numbers but keeps the ids of the labels that
    // remain.
    int pg_serial = 0;
};

/// One round of objects: its place, its serial and the lifecycle ends of its features.
struct Round {
    double n = 0;
    double e = 0;
    int serial = 0;
    bool bare_round = false;
    // Each of the three ends is either a complete element with its newline or empty, so the
    // writers can append it without a condition.
    std::string parcel_end;
    std::string point_end;
    std::string pipe_end;
};

/// Reads the optional parts of the command line; false when it is not understood.
bool parse_options(int argc, char** argv, Options& options) {
    bool& lifecycle = options.lifecycle;
    bool& contours = options.contours;
    bool& sparse = options.sparse;
    bool& overhead = options.overhead;
    bool& landuse = options.landuse;
    bool unknown = false;
    for (int i = 3; i < argc; ++i) {
        const std::string flag = argv[i];
        lifecycle = lifecycle || flag == "--lifecycle";
        contours = contours || flag == "--contours";
        sparse = sparse || flag == "--sparse-presentations";
        overhead = overhead || flag == "--overhead";
        landuse = landuse || flag == "--landuse";
        // A new flag has to be added to this list as well as to the assignments above, otherwise
        // it would be set and still refused.
        unknown = unknown ||
                  (flag != "--lifecycle" && flag != "--contours" &&
                   flag != "--sparse-presentations" && flag != "--overhead" && flag != "--landuse");
    }
    return argc >= 3 && !unknown;
}

/// Writes the XML declaration, the opening of the collection and its envelope.
void write_header(std::ofstream& out) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<!--Utworzono w: C-GEO  wersja: 8.18.3.12-->\n"
           "<gml:FeatureCollection gml:id=\"ID-1\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\" "
           "xmlns:ot=\"bazaDanychObiektowTopograficznych500:1.0\" "
           "xmlns:ges=\"geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0\">\n"
           "<gml:boundedBy><gml:Envelope srsName=\"urn:ogc:def:crs:EPSG::2179\">"
           "<gml:lowerCorner>5700000 8400000</gml:lowerCorner><gml:upperCorner>5800000 "
           "8500000</gml:upperCorner>"
           "</gml:Envelope></gml:boundedBy>\n";
}

/// Draws the place of the next round and the lifecycle ends of its features.
Round next_round(Generator& gen, const Options& options, int serial) {
    Round round;
    round.n = gen.north(gen.rng);
    round.e = gen.east(gen.rng);
    round.serial = serial;
    const bool lifecycle = options.lifecycle;
    // Serials start at 1. Round 10 is closed, round 4 is bare and round 20 is both; without
    // --lifecycle both conditions stay false.
    const bool closed_round = lifecycle && serial % 10 == 0;
    round.bare_round = lifecycle && serial % 4 == 0;
    round.parcel_end =
        closed_round ? "<egb:koniecWersjaObiekt>2024-12-01T10:00:00</egb:koniecWersjaObiekt>\n"
                     : "";
    // The element is there but holds a single space, which gives a reader the case of an end date
    // that is present and blank beside the real date on the parcel.
    round.point_end = closed_round ? "<egb:koniecWersjaObiekt> </egb:koniecWersjaObiekt>\n" : "";
    round.pipe_end =
        closed_round ? "<ges:koniecObiekt>2024-12-01T10:00:00</ges:koniecObiekt>\n" : "";
    return round;
}

/// The writers of one round's objects, with the shared generators, namespaces
/// and presentation serial and the round's place, serial and lifecycle ends
/// under the names every writer uses.
struct RoundWriter {
    // Made anew for each round, yet it only refers to the Generator and to the strings of the
    // Round, so both must outlive it. In main the Round is declared just before it in the same
    // loop body.
    RoundWriter(Generator& gen, const Round& round)
        : writer(gen.writer), rng(gen.rng), overhead_rng(gen.overhead_rng),
          landuse_rng(gen.landuse_rng), egb_ns(gen.egb_ns), ges_ns(gen.ges_ns), ot_ns(gen.ot_ns),
          pg_serial(gen.pg_serial), n(round.n), e(round.e), serial(round.serial),
          parcel_end(round.parcel_end), point_end(round.point_end), pipe_end(round.pipe_end) {}

    void cadastral_unit();
    Ids parcel();
    void round_contours();
    void landuse_contours();
    void building(const Ids& parcel);
    void utilities();
    void structure_and_fence();
    void road_and_inlet();
    void overhead_line();

    Writer& writer;
    std::mt19937_64& rng;
    std::mt19937_64& overhead_rng;
    std::mt19937_64& landuse_rng;
    const std::string& egb_ns;
    const std::string& ges_ns;
    const std::string& ot_ns;
    // A reference, so that the count goes on through the following rounds instead of starting
    // again with each RoundWriter.
    int& pg_serial;
    const double n;
    const double e;
    const int serial;
    const std::string& parcel_end;
    const std::string& point_end;
    const std::string& pipe_end;
};

/// The cadastral unit of every 500th round of a lifecycle file.
void RoundWriter::cadastral_unit() {
    // Runs before the parcel and takes two draws from the main generator, which shifts the
    // identifiers from round 500 on. As 500 divides by both 4 and 10, the unit always stands in a
    // bare, closed round, but it gets no end of its own.
    const Ids unit = ids(rng, egb_ns);
    writer.feature("<egb:EGB_JednostkaEwidencyjna gml:id=\"" + unit.gml + "\">\n" +
                   identity("egb", "EGB_IdentyfikatorIIP", unit, egb_ns) +
                   "<egb:geometria>\n<gml:Polygon gml:id=\"JE." + std::to_string(serial) +
                   "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:exterior>\n<gml:LinearRing>\n"
                   "<gml:posList>" +
                   pos_list(n, e, 24, 800, true) +
                   "</gml:posList>\n</gml:LinearRing>\n"
                   "</gml:exterior>\n</gml:Polygon>\n</egb:geometria>\n<egb:idJednostki>061304_5" +
                   "</egb:idJednostki>\n</egb:EGB_JednostkaEwidencyjna>\n");
}

/// EGiB: a parcel with its boundary points; the parcel's identifiers.
Ids RoundWriter::parcel() {
    std::string points_refs;
    // The number of points has to stay at 10 or less: ids are serial * 10 + i, so round 12 uses
    // 120 to 125 and round 13 starts at 130. More points would run into the next round's ids.
    for (int i = 0; i < 6; ++i) {
        const Ids point = ids(rng, egb_ns);
        points_refs +=
            "<egb:punktGranicyDzialki xlink:type=\"simple\" xlink:href=\"" + point.gml + "\"/>\n";
        writer.feature("<egb:EGB_PunktGraniczny gml:id=\"" + point.gml + "\">\n" +
                       identity("egb", "EGB_IdentyfikatorIIP", point, egb_ns) +
                       "<egb:geometria>\n<gml:Point gml:id=\"BP." +
                       std::to_string(serial * 10 + i) +
                       "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:pos>" + coord(n + i) +
                       " " + coord(e + i) +
                       "</gml:pos>\n</gml:Point>\n</egb:geometria>\n"
                       "<egb:idPunktu>061304_5.0012.P" +
                       std::to_string(serial * 10 + i) +
                       "</egb:idPunktu>\n<egb:sposobPozyskania>1</egb:sposobPozyskania>\n"
                       "<egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>\n"
                       "<egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>\n" +
                       point_end + "</egb:EGB_PunktGraniczny>\n");
    }
    const Ids parcel = ids(rng, egb_ns);
    // The outline and the land-use row (R, R, VI) are repeated by landuse_contours(), so a change
    // of shape or class here has to be made there too.
    writer.feature(
        "<egb:EGB_DzialkaEwidencyjna gml:id=\"" + parcel.gml + "\">\n" +
        identity("egb", "EGB_IdentyfikatorIIP", parcel, egb_ns) + "<egb:idDzialki>061304_5.0012." +
        std::to_string(serial) +
        "/1</egb:idDzialki>\n"
        "<egb:geometria>\n<gml:Polygon gml:id=\"PP." +
        std::to_string(serial) +
        "\" srsName=\"urn:ogc:def:crs:EPSG::2179\" srsDimension=\"2\">\n<gml:exterior>\n"
        "<gml:LinearRing>\n<gml:posList srsDimension=\"2\">" +
        pos_list(n, e, 12, 30, true) +
        "</gml:posList>\n</gml:LinearRing>\n</gml:exterior>\n</gml:Polygon>\n</egb:geometria>\n"
        "<egb:poleEwidencyjne uom=\"ha\">0.242</egb:poleEwidencyjne>\n"
        "<egb:dokladnoscReprezentacjiPola>1</egb:dokladnoscReprezentacjiPola>\n"
        "<egb:klasouzytek>\n<egb:EGB_Klasouzytek>\n<egb:OFU>R</egb:OFU>\n<egb:OZU>R</egb:OZU>\n"
        "<egb:OZK>VI</egb:OZK>\n<egb:powierzchnia uom=\"ha\">0.242</egb:powierzchnia>\n"
        "</egb:EGB_Klasouzytek>\n</egb:klasouzytek>\n<egb:JRG2/>\n" +
        points_refs + parcel_end + "</egb:EGB_DzialkaEwidencyjna>\n");
    writer.feature(
        presentation("egb", parcel.gml, "EGDE", n, e, std::to_string(serial) + "/1", ++pg_serial));
    return parcel;
}

/// Two land-use contours side by side over the parcel and one soil-class contour over both.
void RoundWriter::round_contours() {
    struct Contour {
        const char* cls;
        const char* attributes;
        const char* label;
        double n0, e0, n1, e1;
    };
    // The first two rectangles meet along northing n and together fill the third, which spans n-20
    // to n+20. The shared edge is written from the same value of n, so it matches to the last
    // digit. A change of one bound needs the matching change in the others.
    const Contour round_contours[] = {
        {"EGB_KonturUzytkuGruntowego", "<egb:OFU>R</egb:OFU>", "R", n - 20, e - 20, n, e + 20},
        {"EGB_KonturUzytkuGruntowego", "<egb:OFU>Bi</egb:OFU>", "Bi", n, e - 20, n + 20, e + 20},
        {"EGB_KonturKlasyfikacyjny", "<egb:OZU>R</egb:OZU><egb:OZK>IVa</egb:OZK>", "RIVa", n - 20,
         e - 20, n + 20, e + 20},
    };
    int part = 0;
    for (const auto& c : round_contours) {
        ++part;
        const Ids contour = ids(rng, egb_ns);
        // The two classes name their identifier element differently; the choice is made by
        // comparing text, since cls is only a character pointer.
        const std::string ident =
            std::string(c.cls) == "EGB_KonturKlasyfikacyjny" ? "idKonturu" : "idUzytku";
        writer.feature(
            "<egb:" + std::string(c.cls) + " gml:id=\"" + contour.gml + "\">\n" +
            identity("egb", "EGB_IdentyfikatorIIP", contour, egb_ns) +
            "<egb:geometria>\n<gml:Polygon gml:id=\"KP." + std::to_string(serial) + "." +
            std::to_string(part) +
            "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:exterior>\n<gml:LinearRing>\n"
            "<gml:posList>" +
            rect_list(c.n0, c.e0, c.n1, c.e1) +
            "</gml:posList>\n</gml:LinearRing>\n</gml:exterior>\n</gml:Polygon>\n"
            "</egb:geometria>\n" +
            c.attributes + "\n<egb:" + ident + ">061304_5.0012." + std::to_string(serial) + "." +
            std::to_string(part) + "</egb:" + ident + ">\n</egb:" + c.cls + ">\n");
        // The three labels of a round share one position and differ in owner, text and serial.
        writer.feature(presentation("egb", contour.gml, "EGKU", n, e, c.label, ++pg_serial));
    }
}

/// The contours of the parcel's one land-use row (R, R, VI).
void RoundWriter::landuse_contours() {
    // Draws from landuse_rng and numbers its labels by the round's serial instead of pg_serial, so
    // the other objects keep their identifiers and label numbers. In sparse mode, though, its two
    // labels take part in the Writer's count and change which of the others are left out.
    const Ids uzytek = ids(landuse_rng, egb_ns);
    writer.feature("<egb:EGB_KonturUzytkuGruntowego gml:id=\"" + uzytek.gml + "\">\n" +
                   identity("egb", "EGB_IdentyfikatorIIP", uzytek, egb_ns) +
                   "<egb:geometria>\n<gml:Polygon gml:id=\"LU." + std::to_string(serial) +
                   "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:exterior>\n<gml:LinearRing>\n"
                   "<gml:posList>" +
                   rect_list(n - 31, e - 31, n + 31, e + 31) +
                   "</gml:posList>\n</gml:LinearRing>\n</gml:exterior>\n</gml:Polygon>\n"
                   "</egb:geometria>\n<egb:idUzytku>061304_5.0012.UG." +
                   std::to_string(serial) +
                   "</egb:idUzytku>\n<egb:OFU>R</egb:OFU>\n</egb:EGB_KonturUzytkuGruntowego>\n");
    writer.feature(presentation("egb", uzytek.gml, "EGUG", n + 10, e, "R", serial, "PGU"));
    const Ids klasa = ids(landuse_rng, egb_ns);
    writer.feature("<egb:EGB_KonturKlasyfikacyjny gml:id=\"" + klasa.gml + "\">\n" +
                   identity("egb", "EGB_IdentyfikatorIIP", klasa, egb_ns) +
                   "<egb:geometria>\n<gml:Polygon gml:id=\"LK." + std::to_string(serial) +
                   "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:exterior>\n<gml:LinearRing>\n"
                   "<gml:posList>" +
                   pos_list(n, e, 12, 30, true) +
                   "</gml:posList>\n</gml:LinearRing>\n</gml:exterior>\n</gml:Polygon>\n"
                   "</egb:geometria>\n<egb:idKonturu>061304_5.0012.KL." +
                   std::to_string(serial) +
                   "</egb:idKonturu>\n<egb:OZU>R</egb:OZU>\n<egb:OZK>VI</egb:OZK>\n"
                   "</egb:EGB_KonturKlasyfikacyjny>\n");
    // The labels stand 10 m north and 10 m south of the centre, apart from each other and from the
    // parcel's. The prefixes PGU and PGK keep their ids apart although both use the same serial.
    writer.feature(presentation("egb", klasa.gml, "EGKK", n - 10, e, "RVI", serial, "PGK"));
}

/// EGiB: the building on the parcel.
void RoundWriter::building(const Ids& parcel) {
    // Needs the identifiers returned by parcel() for its dzialkaZabudowana link. The outline is a
    // square standing on its corner, reaching 8 m from the centre and so well inside the parcel.
    const Ids building = ids(rng, egb_ns);
    writer.feature("<egb:EGB_Budynek gml:id=\"" + building.gml + "\">\n" +
                   identity("egb", "EGB_IdentyfikatorIIP", building, egb_ns) +
                   "<egb:idBudynku>061304_5.0012." + std::to_string(serial) +
                   "_BUD</egb:idBudynku>\n"
                   "<egb:geometria>\n<gml:Polygon gml:id=\"BB." +
                   std::to_string(serial) +
                   "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:exterior>\n<gml:LinearRing>\n"
                   "<gml:posList>" +
                   pos_list(n, e, 4, 8, true) +
                   "</gml:posList>\n</gml:LinearRing>\n"
                   "</gml:exterior>\n</gml:Polygon>\n</egb:geometria>\n"
                   "<egb:rodzajWgKST>110</egb:rodzajWgKST>\n<egb:liczbaKondygnacjiNadziemnych>2"
                   "</egb:liczbaKondygnacjiNadziemnych>\n<egb:dzialkaZabudowana xlink:href=\"" +
                   parcel.gml + "\"/>\n</egb:EGB_Budynek>\n");
    writer.feature(presentation("egb", building.gml, "EGBU", n, e, "mi2", ++pg_serial));
}

/// GESUT: a chamber, its manhole, a sewer, a water pipe and their elevation points.
void RoundWriter::utilities() {
    // The identifiers are drawn before anything is written because the objects refer to one
    // another: the chamber to both elevation points, the manhole to the chamber, the pipes to the
    // upper point.
    const Ids top = ids(rng, ges_ns);
    const Ids bottom = ids(rng, ges_ns);
    const Ids chamber = ids(rng, ges_ns);
    const Ids manhole = ids(rng, ges_ns);
    // Chamber, manhole and both elevation points share this text, and both pipes start with it, so
    // they meet in exactly one position.
    const std::string point_ne = coord(n + 40) + " " + coord(e + 40);
    // Both pairs must have the same type to stand in one list; std::pair turns the literals into
    // const char* pointers, which provides that. The string serves as the name of the height
    // element.
    for (const auto& [point, height] :
         {std::pair{top, "rzednaGory"}, std::pair{bottom, "rzednaDolu"}}) {
        writer.feature("<ges:GES_Rzedna gml:id=\"" + point.gml + "\">\n" +
                       identity("ges", "GES_IdentyfikatorIIP", point, ges_ns) +
                       "<ges:geometria>\n<gml:Point gml:id=\"R." + point.local +
                       "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:pos>" + point_ne +
                       "</gml:pos>\n</gml:Point>\n</ges:geometria>\n<ges:" + height +
                       ">118.20</ges:" + height + ">\n</ges:GES_Rzedna>\n");
    }
    // The two elevation points lie in one place, so only the lower one gets a label, with two
    // heights divided by a bar.
    writer.feature(
        presentation("ges", bottom.gml, "SURZ", n + 40, e + 40, "118.20|116.05", ++pg_serial));
    writer.feature(
        "<ges:GES_UrzadzeniaSiecKanalizacyjna gml:id=\"" + chamber.gml + "\">\n" +
        identity("ges", "GES_IdentyfikatorIIP", chamber, ges_ns) +
        "<ges:zrodlo>O</ges:zrodlo>\n<ges:status>i</ges:status>\n<ges:geometria>\n"
        "<gml:Point gml:id=\"K." +
        chamber.local +
        "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n"
        "<gml:pos>" +
        point_ne +
        "</gml:pos>\n</gml:Point>\n</ges:geometria>\n"
        "<ges:rodzajUrzadzenia>s</ges:rodzajUrzadzenia>\n<ges:rzednaObiektu xlink:href=\"" +
        top.gml + "\"/>\n<ges:rzednaObiektu xlink:href=\"" + bottom.gml +
        "\"/>\n"
        "</ges:GES_UrzadzeniaSiecKanalizacyjna>\n");
    // This reference has a leading #, while the others in the file give the bare gml:id, so a
    // reader of the file meets both forms.
    writer.feature("<ges:GES_UrzadzeniaSiecKanalizacyjna gml:id=\"" + manhole.gml + "\">\n" +
                   identity("ges", "GES_IdentyfikatorIIP", manhole, ges_ns) +
                   "<ges:geometria>\n<gml:Point gml:id=\"W." + manhole.local +
                   "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:pos>" + point_ne +
                   "</gml:pos>\n</gml:Point>\n</ges:geometria>\n<ges:rodzajUrzadzenia>w</"
                   "ges:rodzajUrzadzenia>\n"
                   "<ges:wlazKomora xlink:href=\"#" +
                   chamber.gml + "\"/>\n</ges:GES_UrzadzeniaSiecKanalizacyjna>\n");
    // Both pipes get the same geometry of 5 positions: the chamber, then (n+70, e+60), (n+60,
    // e+70), (n+50, e+60) and (n+60, e+50). In a closed round they carry an end date while the
    // chamber and manhole stay current. The owner's name has Polish letters, and the header
    // declares UTF-8, so this source must stay in that encoding.
    for (const char* cls : {"GES_PrzewodKanalizacyjny", "GES_PrzewodWodociagowy"}) {
        const Ids pipe = ids(rng, ges_ns);
        writer.feature(
            std::string("<ges:") + cls + " gml:id=\"" + pipe.gml + "\">\n" +
            identity("ges", "GES_IdentyfikatorIIP", pipe, ges_ns) +
            "<ges:zrodlo>O</ges:zrodlo>\n<ges:status>i</ges:status>\n<ges:eksploatacja>c"
            "</ges:eksploatacja>\n<ges:wladajacy>MIEDŹ S.A. OŚRODEK</ges:wladajacy>\n"
            "<ges:geometria>\n<gml:Curve gml:id=\"C." +
            pipe.local +
            "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:segments>\n<gml:LineStringSegment>\n"
            "<gml:posList srsDimension=\"2\">" +
            point_ne + " " + pos_list(n + 60, e + 60, 4, 10, false) +
            "</gml:posList>\n</gml:LineStringSegment>\n</gml:segments>\n</gml:Curve>\n"
            "</ges:geometria>\n<ges:rzednaObiektu xlink:href=\"" +
            top.gml +
            "\"/>\n"
            "<ges:srednica>200</ges:srednica>\n" +
            pipe_end + "</ges:" + cls + ">\n");
        writer.feature(presentation("ges", pipe.gml, "SUKS", n + 60, e + 60, "k200", ++pg_serial));
    }
}

/// BDOT500: a structure and a fence.
void RoundWriter::structure_and_fence() {
    const Ids structure = ids(rng, ot_ns);
    writer.feature("<ot:OT_Budowle gml:id=\"" + structure.gml + "\">\n" +
                   identity("ot", "OT_IdentyfikatorIIP", structure, ot_ns) +
                   "<ot:zrodlo>O</ot:zrodlo>\n<ot:geometria>\n<gml:Polygon gml:id=\"OB." +
                   structure.local +
                   "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:exterior>\n<gml:LinearRing>\n"
                   "<gml:posList>" +
                   pos_list(n - 50, e - 50, 6, 5, true) +
                   "</gml:posList>\n"
                   "</gml:LinearRing>\n</gml:exterior>\n</gml:Polygon>\n</ot:geometria>\n"
                   "<ot:rodzajBudowli>t</ot:rodzajBudowli>\n</ot:OT_Budowle>\n");
    const Ids fence = ids(rng, ot_ns);
    // The fence is an open line held in a MultiCurve, so a reader has to go one level deeper than
    // for the plain curves of pipes and roads. The inner curve has no id.
    writer.feature(
        "<ot:OT_Ogrodzenia gml:id=\"" + fence.gml + "\">\n" +
        identity("ot", "OT_IdentyfikatorIIP", fence, ot_ns) +
        "<ot:geometria>\n<gml:MultiCurve gml:id=\"OF." + fence.local +
        "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:curveMember>\n<gml:Curve>\n"
        "<gml:segments>\n<gml:LineStringSegment>\n<gml:posList>" +
        pos_list(n - 80, e - 80, 5, 12, false) +
        "</gml:posList>\n</gml:LineStringSegment>\n"
        "</gml:segments>\n</gml:Curve>\n</gml:curveMember>\n</gml:MultiCurve>\n</ot:geometria>\n"
        "<ot:rodzajOgrodzenia>m</ot:rodzajOgrodzenia>\n</ot:OT_Ogrodzenia>\n");
    // The label has no text, which gives a presentation with an empty tekst element.
    writer.feature(presentation("ot", fence.gml, "OTOG", n - 80, e - 80, "", ++pg_serial));
}

/// A road, and a sewer inlet that the import turns along the nearest road.
void RoundWriter::road_and_inlet() {
    const Ids road = ids(rng, ot_ns);
    writer.feature(
        "<ot:OT_Komunikacja gml:id=\"" + road.gml + "\">\n" +
        identity("ot", "OT_IdentyfikatorIIP", road, ot_ns) +
        "<ot:zrodlo>O</ot:zrodlo>\n<ot:geometria>\n<gml:Curve gml:id=\"OK." + road.local +
        "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:segments>\n<gml:LineStringSegment>\n"
        "<gml:posList srsDimension=\"2\">" +
        pos_list(n - 20, e - 20, 4, 15, false) +
        "</gml:posList>\n</gml:LineStringSegment>\n</gml:segments>\n</gml:Curve>\n</ot:geometria>\n"
        "<ot:rodzajObiektu>j</ot:rodzajObiektu>\n</ot:OT_Komunikacja>\n");
    const Ids inlet = ids(rng, ges_ns);
    writer.feature("<ges:GES_UrzadzeniaSiecKanalizacyjna gml:id=\"" + inlet.gml + "\">\n" +
                   identity("ges", "GES_IdentyfikatorIIP", inlet, ges_ns) +
                   "<ges:zrodlo>O</ges:zrodlo>\n<ges:status>i</ges:status>\n<ges:geometria>\n"
                   "<gml:Point gml:id=\"KK." +
                   inlet.local +
                   "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n"
                   "<gml:pos>" +
                   coord(n - 18) + " " + coord(e - 10) +
                   "</gml:pos>\n</gml:Point>\n"
                   "</ges:geometria>\n<ges:rodzajUrzadzenia>k</ges:rodzajUrzadzenia>\n"
                   "</ges:GES_UrzadzeniaSiecKanalizacyjna>\n");
}

/// Three poles 30 m apart and the line over them.
void RoundWriter::overhead_line() {
    const double on = n + 100;
    const double oe = e + 100;
    std::string line_pos;
    for (int k = 0; k < 3; ++k) {
        const Ids pole = ids(overhead_rng, ges_ns);
        // The poles stand at (n+100, e+100), (n+105, e+130) and (n+110, e+160). The same text goes
        // into the pole and into the line, so each vertex of the line falls exactly on a pole.
        const std::string pos = coord(on + 5.0 * k) + " " + coord(oe + 30.0 * k);
        line_pos += (k == 0 ? "" : " ") + pos;
        writer.feature("<ges:GES_InneUrzadzeniaTowarzyszace gml:id=\"" + pole.gml + "\">\n" +
                       identity("ges", "GES_IdentyfikatorIIP", pole, ges_ns) +
                       "<ges:zrodlo>O</ges:zrodlo>\n<ges:status>i</ges:status>\n<ges:geometria>\n"
                       "<gml:Point gml:id=\"S." +
                       pole.local +
                       "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n"
                       "<gml:pos>" +
                       pos +
                       "</gml:pos>\n</gml:Point>\n</ges:geometria>\n"
                       "<ges:rodzajUrzadzenia>p</ges:rodzajUrzadzenia>\n<ges:rodzajSieci>" +
                       (serial % 2 == 0 ? "e" : "t") +
                       "</ges:rodzajSieci>\n</ges:GES_InneUrzadzeniaTowarzyszace>\n");
    }
    const Ids line = ids(overhead_rng, ges_ns);
    // Even rounds give a power line and odd ones a telecommunication line; the network letter on
    // the poles follows the same test and has to stay in step with it.
    const std::string cls =
        serial % 2 == 0 ? "GES_PrzewodElektroenergetyczny" : "GES_PrzewodTelekomunikacyjny";
    // Depends on the serial alone, not on --lifecycle. Multiples of 10 are even, so the closed
    // lines are power lines. The poles get no end.
    const std::string line_end =
        serial % 10 == 0 ? "<ges:koniecWersjaObiekt>2024-12-01T10:00:00</ges:koniecWersjaObiekt>\n"
                         : "";
    writer.feature(
        "<ges:" + cls + " gml:id=\"" + line.gml + "\">\n" +
        identity("ges", "GES_IdentyfikatorIIP", line, ges_ns) +
        "<ges:zrodlo>O</ges:zrodlo>\n<ges:status>i</ges:status>\n<ges:eksploatacja>c"
        "</ges:eksploatacja>\n<ges:geometria>\n<gml:Curve gml:id=\"N." +
        line.local +
        "\" srsName=\"urn:ogc:def:crs:EPSG::2179\">\n<gml:segments>\n<gml:LineStringSegment>\n"
        "<gml:posList srsDimension=\"2\">" +
        line_pos +
        "</gml:posList>\n</gml:LineStringSegment>\n</gml:segments>\n</gml:Curve>\n"
        "</ges:geometria>\n<ges:przebieg>n</ges:przebieg>\n" +
        (serial % 2 == 0 ? "<ges:typPrzewodu>n</ges:typPrzewodu>\n" : "") + line_end +
        "</ges:" + cls + ">\n");
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::cerr << "uzycie: bench_register_gml_generator <MB> <plik> [--lifecycle] [--contours] "
                     "[--sparse-presentations] [--overhead] [--landuse]\n";
        return 2;
    }
    // The size may be a fraction: 0.5 gives 524288 bytes. Text that is not a number is read as 0,
    // so no round is written and the file holds only the header and the closing tag.
    const std::size_t target = static_cast<std::size_t>(std::atof(argv[1]) * 1024 * 1024);
    // Binary mode keeps each newline a single byte on every platform, so files and sizes can be
    // compared. An existing file at the path is replaced.
    std::ofstream out(argv[2], std::ios::binary);
    if (!out) {
        std::cerr << "nie mozna zapisac " << argv[2] << "\n";
        return 1;
    }
    write_header(out);
    Writer writer(out);
    writer.sparse_presentations = options.sparse;
    Generator gen(writer);
    int serial = 0;
    // The size is looked at between rounds, so each round is complete and the result passes the
    // target by up to one round.
    while (writer.written() < target) {
        const Round round = next_round(gen, options, ++serial);
        RoundWriter objects(gen, round);
        if (round.bare_round) {
            writer.begin_members();
        }
        // Comes after begin_members, so that the unit falls inside the container of its round.
        if (options.lifecycle && serial % 500 == 0) {
            objects.cadastral_unit();
        }
        // Has to come before building(), which links to it. The order of the calls from here on
        // also fixes which draws each object gets, so swapping two of them changes the file's
        // identifiers.
        const Ids parcel = objects.parcel();
        if (options.contours) {
            objects.round_contours();
        }
        if (options.landuse) {
            objects.landuse_contours();
        }
        objects.building(parcel);
        objects.utilities();
        objects.structure_and_fence();
        objects.road_and_inlet();
        if (options.overhead) {
            objects.overhead_line();
        }
        // Must stay the last step of the round, or the container would take in features of the
        // next one or be left open at the end of the file.
        if (round.bare_round) {
            writer.end_members();
        }
    }
    // The last round has already closed its own container, so only the collection opened by
    // write_header is still open.
    out << "</gml:FeatureCollection>\n";
    return out ? 0 : 1;
}
