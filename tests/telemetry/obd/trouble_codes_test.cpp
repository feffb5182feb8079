/*
 * Checks the path from an adapter's printed text to trouble codes and their Spanish descriptions.
 * parse_answer turns the text into messages per control unit, decode_codes picks the codes of one
 * kind out of each message, and code_text and describe_code turn bytes into a code and a code into
 * a sentence. The bus type matters at both parsing and decoding, since CAN and the older protocols
 * lay out the same answer differently.
 */
#include "telemetry/obd/trouble_codes.h"

#include <gtest/gtest.h>

#include "telemetry/obd/elm327_answer.h"

namespace qz::obd {
namespace {

// The top two bits choose P, C, B or U, the next two give the first digit, and the other three
// digits are hexadecimal. 0x92 0x34 starts with 10 01, so B and 1, then 234. Two zero bytes are
// padding and give an empty text.
TEST(TroubleCodes, TwoBytesGiveTheLetterAndDigits) {
    EXPECT_EQ(code_text(0x01, 0x33), "P0133");
    EXPECT_EQ(code_text(0x41, 0x23), "C0123");
    EXPECT_EQ(code_text(0x92, 0x34), "B1234");
    EXPECT_EQ(code_text(0xC1, 0x00), "U0100");
    EXPECT_EQ(code_text(0xFF, 0xFF), "U3FFF");
    EXPECT_EQ(code_text(0x0A, 0x80), "P0A80");
    EXPECT_EQ(code_text(0x00, 0x00), "");
}

TEST(TroubleCodes, AnswersOfEveryKindAndBusGiveTheirCodes) {
    // codes and ecus run in parallel, one entry per code in message order. An empty ecus list
    // means the senders are not compared; the case without headers expects one empty name instead.
    struct Case {
        const char* name;
        std::string printed;
        std::string request;
        Bus bus;
        bool headers;
        CodeKind kind;
        std::vector<std::string> codes;
        std::vector<std::string> ecus;
    };
    // On CAN a count follows the service byte, as in 43 02 0133 0171. The multi-frame case
    // announces 0x0E = 14 bytes: service, count 6 and six codes. Its last code, C1 00, is split
    // between frames 21 and 22, and the zeros after it are filler. The older bus sends no count
    // but three pairs per message, so 0420 is followed by two empty pairs that must not become
    // codes.
    const Case cases[] = {
        {"can_none", "7E8024300\r>", "03", Bus::Can11, true, CodeKind::Stored, {}, {}},
        {"can_two_ecus",
         "7E80443010133\r7E9044301C100\r>",
         "03",
         Bus::Can11,
         true,
         CodeKind::Stored,
         {"P0133", "U0100"},
         {"7E8", "7E9"}},
        {"other_kind_ignored",
         "7E806430201330171\r7E9044701C100\r>",
         "03",
         Bus::Can11,
         true,
         CodeKind::Stored,
         {"P0133", "P0171"},
         {"7E8", "7E8"}},
        {"can_many_multi_frame",
         "7E8100E430601330171\r7E821030004300420C1\r7E82200000000000000\r>",
         "03",
         Bus::Can11,
         true,
         CodeKind::Stored,
         {"P0133", "P0171", "P0300", "P0430", "P0420", "U0100"},
         {}},
        {"pending_permanent_no_headers",
         "47 01 04 20\r>",
         "07",
         Bus::Can11,
         false,
         CodeKind::Pending,
         {"P0420"},
         {""}},
        {"permanent",
         "7E8044A01C100\r>",
         "0A",
         Bus::Can11,
         true,
         CodeKind::Permanent,
         {"U0100"},
         {"7E8"}},
        {"iso9141_three_per_message_padded",
         "486B104301330171030062\r486B1043042000000000A1\r>",
         "03",
         Bus::Legacy,
         true,
         CodeKind::Stored,
         {"P0133", "P0171", "P0300", "P0420"},
         {"10", "10", "10", "10"}},
    };
    for (const Case& c : cases) {
        const AdapterAnswer a = parse_answer(c.printed, c.request, c.bus, c.headers);
        std::vector<std::string> codes, ecus;
        for (const EcuMessage& m : a.messages) {
            // The last argument tells decode_codes whether a count byte follows the service byte.
            // Taking it for a code byte, or the reverse, would shift every pair.
            for (const TroubleCode& t : decode_codes(m, c.kind, c.bus != Bus::Legacy)) {
                codes.push_back(t.code);
                ecus.push_back(t.ecu);
                EXPECT_EQ(t.kind, c.kind);
            }
        }
        EXPECT_EQ(codes, c.codes) << c.name;
        if (!c.ecus.empty()) {
            EXPECT_EQ(ecus, c.ecus) << c.name;
        }
    }
}

TEST(TroubleCodes, DescriptionsForGenericCodesAndTheMakersOwn) {
    // The rows cover both sides of the split between generic and maker's codes: P33FF is still the
    // maker's while P3400 is generic. P0A80 and P2999 lie in generic ranges but have no entry, so
    // they get a different text from the maker's codes.
    const std::pair<const char*, const char*> cases[] = {
        {"P0420", "Eficiencia del catalizador por debajo del umbral · banco 1"},
        {"P0171", "Mezcla demasiado pobre · banco 1"},
        {"P0133", "Sonda O2 · banco 1 sensor 1: respuesta lenta"},
        {"P0141", "Sonda O2 · banco 1 sensor 2: circuito del calefactor"},
        {"P0161", "Sonda O2 · banco 2 sensor 2: circuito del calefactor"},
        {"P0304", "Fallo de encendido en el cilindro 4"},
        {"P0112", "Sensor de temperatura del aire de admisión: señal baja"},
        {"P0203", "Circuito del inyector del cilindro 3"},
        {"P2096", "Corrección de mezcla tras el catalizador: demasiado pobre · banco 1"},
        {"P3400", "Sistema de desactivación de cilindros · banco 1"},
        {"U0100", "Comunicación perdida con el módulo del motor (ECM/PCM)"},
        {"P1234", "Código específico del fabricante"},
        {"P3000", "Código específico del fabricante"},
        {"P33FF", "Código específico del fabricante"},
        {"B2100", "Código específico del fabricante"},
        {"C1100", "Código específico del fabricante"},
        {"U1000", "Código específico del fabricante"},
        {"P0A80", "Código genérico sin descripción en la tabla del programa"},
        {"P2999", "Código genérico sin descripción en la tabla del programa"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(describe_code(code), text) << code;
}

}  // namespace
}  // namespace qz::obd
