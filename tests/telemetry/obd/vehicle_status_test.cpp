/*
 * Checks the decoding of the readiness bytes and of the texts a vehicle reports about itself.
 * decode_monitor_status turns four bytes into lamp, code count and a list of monitors whose names
 * depend on the engine type. decode_vehicle_text joins messages, strips padding and splits the
 * result into texts, with a flag that tells CAN from the older protocols.
 */
#include "telemetry/obd/vehicle_status.h"

#include <gtest/gtest.h>

namespace qz::obd {
namespace {

// In 0x83 the top bit is the lamp and the other seven are the count, 3. In 0x47 bits 0 to 2 mark
// three supported monitors and bit 6 marks the third as incomplete. 0x25 sets bits 0, 2 and 5 as
// supported, and 0x04 leaves bit 2, EVAP, unfinished.
TEST(Readiness, LampCountAndMonitorsOfSparkAndDieselEngines) {
    // MIL on, 3 codes; misfire and fuel complete, components incomplete; catalyst complete,
    // EVAP incomplete, oxygen sensor complete, the rest not supported.
    const auto s = decode_monitor_status(std::vector<std::uint8_t>{0x83, 0x47, 0x25, 0x04});
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->mil);
    EXPECT_EQ(s->code_count, 3);
    EXPECT_FALSE(s->diesel);
    // Three common monitors plus eight for the engine type. Unsupported ones stay in the list, so
    // positions are fixed.
    ASSERT_EQ(s->monitors.size(), 11u);
    const std::pair<std::string_view, MonitorState> expected[] = {
        {"Fallos de encendido", MonitorState::Complete},
        {"Sistema de combustible", MonitorState::Complete},
        {"Componentes", MonitorState::Incomplete},
        {"Catalizador", MonitorState::Complete},
        {"Catalizador calefactado", MonitorState::NotSupported},
        {"Sistema EVAP", MonitorState::Incomplete},
        {"Aire secundario", MonitorState::NotSupported},
        {"Refrigerante del aire acondicionado", MonitorState::NotSupported},
        {"Sondas de oxígeno", MonitorState::Complete},
        {"Calefactor de las sondas de oxígeno", MonitorState::NotSupported},
        {"Sistema EGR", MonitorState::NotSupported},
    };
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(s->monitors[i].name, expected[i].first);
        EXPECT_EQ(s->monitors[i].state, expected[i].second) << expected[i].first;
    }
    // Bit 3 of the second byte selects the diesel names. Bit 6 in both last bytes means supported
    // but unfinished, and it lands next to last because bit 7 is the last monitor.
    const auto d = decode_monitor_status(std::vector<std::uint8_t>{0x00, 0x08, 0x40, 0x40});
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->mil);
    EXPECT_TRUE(d->diesel);
    EXPECT_EQ(d->monitors.back().name, "EGR / distribución variable");
    EXPECT_EQ(d->monitors[d->monitors.size() - 2].state, MonitorState::Incomplete);
    EXPECT_FALSE(decode_monitor_status(std::vector<std::uint8_t>{0x80, 0x00, 0x00}));
}

TEST(VehicleText, VinCalibrationsAndNamesOnCanAndOlderProtocols) {
    const std::string vin = "WVWZZZ1JZXW000001";
    // The third byte is a count of items on CAN, but the message's sequence number on older
    // protocols.
    EcuMessage can{"7E8", {0x49, 0x02, 0x01}};
    can.data.insert(can.data.end(), vin.begin(), vin.end());
    EXPECT_EQ(decode_vehicle_text(std::vector{can}, 0x02, true), std::vector<std::string>{vin});

    // Older protocols: five messages of four bytes, the first padded with NULs, in any order.
    std::vector<EcuMessage> legacy;
    const std::string padded = std::string(3, '\0') + vin;
    // Built from the fifth message down to the first, so the text comes out right only if the
    // sequence byte i + 1 is used for sorting. Three NULs and 17 characters fill the 5 * 4 bytes.
    for (int i = 4; i >= 0; --i) {
        EcuMessage m{"10", {0x49, 0x02, static_cast<std::uint8_t>(i + 1)}};
        m.data.insert(m.data.end(), padded.begin() + i * 4, padded.begin() + i * 4 + 4);
        legacy.push_back(m);
    }
    EXPECT_EQ(decode_vehicle_text(legacy, 0x02, false), std::vector<std::string>{vin});

    // Two calibration IDs, padded with NULs.
    EcuMessage cal{"7E8", {0x49, 0x04, 0x02}};
    // Each ID fills 16 bytes: 11 + 5 and 6 + 10. The NULs are added as counted strings because a
    // literal would end at the first one.
    const std::string ids =
        std::string("03L906018AB") + std::string(5, '\0') + "SW1234" + std::string(10, '\0');
    cal.data.insert(cal.data.end(), ids.begin(), ids.end());
    EXPECT_EQ(decode_vehicle_text(std::vector{cal}, 0x04, true),
              (std::vector<std::string>{"03L906018AB", "SW1234"}));

    EcuMessage name{"7E9", {0x49, 0x0A, 0x01}};
    // A NUL inside the name becomes a space, the control character 0x01 a question mark, and the
    // NUL at the end disappears.
    const std::string text = std::string("ECM") + '\0' + "-EngineControl\x01" + '\0';
    name.data.insert(name.data.end(), text.begin(), text.end());
    EXPECT_EQ(decode_vehicle_text(std::vector{name}, 0x0A, true),
              std::vector<std::string>{"ECM -EngineControl?"});
    // The message answers item 0x0A, so asking for 0x02 finds nothing.
    EXPECT_TRUE(decode_vehicle_text(std::vector{name}, 0x02, true).empty());
}

}  // namespace
}  // namespace qz::obd
