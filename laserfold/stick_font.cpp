#include "laserfold/stick_font.h"

namespace laserfold {

namespace {

struct StickEntry {
    char32_t c;
    const char* strokes;
};

// Written for this table; the shapes follow the printed stick font: straight strokes, corners
// cut at 45 degrees.
constexpr StickEntry kGlyphs[] = {
    {U' ', ""},
    {U'!', "iqih ieif"},
    {U'"', "hqhn jqjn"},
    {U'#', "hfhp kfkp emmm eimi"},
    {U'$', "mnlofoenelfklkmjmhlgfgeh iqie"},
    {U'%', "eemq fqhqhnfnfq jhlhlejejh"},
    {U'&', "mefmfohqjqkokneieggejemi"},
    {U'\'', "iqin"},
    {U'(', "kqioigke"},
    {U')', "gqioigge"},
    {U'*', "ioig emmi eimm"},
    {U'+', "ioig ekmk"},
    {U',', "ifiehc"},
    {U'-', "fklk"},
    {U'.', "ieif"},
    {U'/', "eemq"},
    {U'0', "gekemgmokqgqeoegge"},
    {U'1', "goiqie geke"},
    {U'2', "eogqkqmommeeme"},
    {U'3', "eogqkqmommkkhk kkmimgkegeeg"},
    {U'4', "kekqeimi"},
    {U'5', "mqeqelklmjmgkegeeg"},
    {U'6', "lqhqeneggekemgmjklglej"},
    {U'7', "eqmqhe"},
    {U'8', "gkemeogqkqmommkkgkeieggekemgmikk"},
    {U'9', "mlkjgjeleogqkqmomhjefe"},
    {U':', "imil ifie"},
    {U';', "imil ifiehc"},
    {U'<', "mpekmf"},
    {U'=', "emmm eimi"},
    {U'>', "epmkef"},
    {U'?', "eogqkqmommijih ieif"},
    {U'@', "kihigkhmkmkhlgmhmokqgqeoeggele"},
    {U'A', "eeiqme gkkk"},
    {U'B', "eeeqkqmommkkek kkmimgkeee"},
    {U'C', "mokqgqeoeggekemg"},
    {U'D', "eeeqjqmnmhjeee"},
    {U'E', "mqeqeeme ekkk"},
    {U'F', "mqeqee ekkk"},
    {U'G', "mokqgqeoeggekemgmjjj"},
    {U'H', "eeeq memq ekmk"},
    {U'I', "gqkq iqie geke"},
    {U'J', "mqmgkegeegei"},
    {U'K', "eeeq mqei hlme"},
    {U'L', "eqeeme"},
    {U'M', "eeeqikmqme"},
    {U'N', "eeeqmemq"},
    {U'O', "gekemgmokqgqeoegge"},
    {U'P', "eeeqkqmomlkjej"},
    {U'Q', "gekemgmokqgqeoegge jhme"},
    {U'R', "eeeqkqmomlkjej jjme"},
    {U'S', "mokqgqeoemgkkkmimgkegeeg"},
    {U'T', "eqmq iqie"},
    {U'U', "eqeggekemgmq"},
    {U'V', "eqiemq"},
    {U'W', "eqgeimkemq"},
    {U'X', "eemq eqme"},
    {U'Y', "eqikmq ikie"},
    {U'Z', "eqmqeeme"},
    {U'[', "kqhqheke"},
    {U'\\', "eqme"},
    {U']', "gqjqjege"},
    {U'^', "fmiqlm"},
    {U'_', "ecmc"},
    {U'`', "hqjn"},
    {U'a', "fmkmmkme mjgjeheggekemg"},
    {U'b', "eqee ekgmkmmkmgkegeeg"},
    {U'c', "mllmgmekeggelemf"},
    {U'd', "mqme mkkmgmekeggekemg"},
    {U'e', "eimimkkmgmekeggele"},
    {U'f', "lqjqhohe emlm"},
    {U'g', "mmmckafa mkkmgmekeggekemg"},
    {U'h', "eqee ekgmkmmkme"},
    {U'i', "gmimie geke ipiq"},
    {U'j', "imkmkciafa kpkq"},
    {U'k', "eqee lmeh hjme"},
    {U'l', "gqiqie geke"},
    {U'm', "emee ekgmhmikie ikjmkmmkme"},
    {U'n', "emee ekgmkmmkme"},
    {U'o', "gekemgmkkmgmekegge"},
    {U'p', "emea ekgmkmmkmgkegeeg"},
    {U'q', "mmma mkkmgmekeggekemg"},
    {U'r', "emee ejhmkmmk"},
    {U's', "mllmfmelejfilimhmflefeef"},
    {U't', "hqhgjele emlm"},
    {U'u', "emeggekemg mmme"},
    {U'v', "emiemm"},
    {U'w', "emgeikkemm"},
    {U'x', "emme eemm"},
    {U'y', "emie mmga"},
    {U'z', "emmmeeme"},
    {U'{', "kqjqipilhkijifjeke"},
    {U'|', "iqie"},
    {U'}', "gqhqipiljkijifhege"},
    {U'~', "emgokmmo"},
    {U'\u00B0', "hqjqkpknjmhmgngphq"},             // degree
    {U'\u00B1', "ioii elml efmf"},                 // plus-minus
    {U'\u00D7', "fglo folg"},                      // multiplication
    {U'\u00F7', "ekmk ioin ihig"},                 // division
    {U'\u2032', "iqhn"},                           // prime
    {U'\u2033', "iqhn lqkn"},                      // double prime
    {U'\u2212', "ekmk"},                           // minus
    {U'\u221A', "ejfkhemq"},                       // radical
    {U'\uEFBF', "ejfkhemq"},                       // Math-8's radical, drawn whole
    {U'\u221D', "mkkkiiggfgehejfkgkiikgmg"},       // proportional to
    {U'\u221E', "iigkfkejehfggiiikklkmjmhlgkgii"}, // infinity
    {U'\u2248', "elgnklmn ehgjkhmj"},              // almost equal
};

} // namespace

const char* StickGlyph(char32_t c) {
    for (const StickEntry& e : kGlyphs)
        if (e.c == c)
            return e.strokes;
    return nullptr;
}

} // namespace laserfold
