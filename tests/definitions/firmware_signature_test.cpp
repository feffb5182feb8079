/*
 * Compares the signature of a tune with that of a definition and checks both the verdict and the
 * Spanish message shown for it. Each row of the table goes through check_signatures, and the
 * separate checks after it look at the wording and at the name that firmware_name extracts.
 */
#include "definitions/firmware_signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qz {
namespace {

using ::testing::HasSubstr;

// Tunes and definitions as tuners meet them: stray blanks on either side never count, another
// version of the same firmware is told apart from another firmware.
TEST(FirmwareSignature, BlanksNeverCountAndVersionsAreToldFromFirmwares) {
    // A signature that is absent or empty on one side counts as agreement, since there is nothing
    // to contradict. Digits glued to the name still split off, so "speeduino202310" and
    // "speeduino202207" are two versions of one firmware.
    const struct {
        std::optional<std::string> tune;
        std::optional<std::string> definition;
        SignatureAgreement agreement;
    } cases[] = {
        {"MS3 Format 0524.05", "MS3 Format 0524.05 ", SignatureAgreement::same},
        {" MS3 Format 0524.05\t", "MS3 Format 0524.05", SignatureAgreement::same},
        {std::nullopt, "MS3 Format 0524.05", SignatureAgreement::same},
        {"MS3 Format 0524.05", "", SignatureAgreement::same},
        {"MS3 Format 0524.05 ", "MS3 Format 0435.14P", SignatureAgreement::other_version},
        {"MS2Extra comms342h2", "MS2Extra comms333e", SignatureAgreement::other_version},
        {"speeduino 202310", "speeduino 202207", SignatureAgreement::other_version},
        {"speeduino202310", "speeduino202207", SignatureAgreement::other_version},
        {"MS2Extra comms342h2", "MS3 Format 0435.14P", SignatureAgreement::other_firmware},
        {"QZ-Test 2024.1", "speedy 2026.04", SignatureAgreement::other_firmware},
        {"rusEFI", "speeduino", SignatureAgreement::other_firmware},
        {"20240101", "20231231", SignatureAgreement::other_firmware},  // no name to agree on
    };
    for (const auto& c : cases) {
        const SignatureCheck check = check_signatures(c.tune, c.definition);
        EXPECT_EQ(check.agreement, c.agreement)
            << c.tune.value_or("(none)") << " | " << c.definition.value_or("(none)");
        // The message is empty exactly when the signatures agree, so an empty text can stand for
        // "nothing to report".
        EXPECT_EQ(check.message().empty(), c.agreement == SignatureAgreement::same);
    }
    const SignatureCheck nearby = check_signatures("MS3 Format 0524.05 ", "MS3 Format 0435.14P");
    EXPECT_THAT(nearby.message(), HasSubstr("otra versión del mismo firmware"));
    EXPECT_THAT(nearby.message(), HasSubstr("«MS3 Format 0524.05»"));  // trimmed
    EXPECT_THAT(nearby.message(), HasSubstr("«MS3 Format 0435.14P»"));
    EXPECT_THAT(check_signatures("MS2Extra comms342h2", "MS3 Format 0435.14P").message(),
                HasSubstr("son firmwares distintos"));
    // Only the trailing version goes; the 3 inside the name stays. "MS3 Format 0435.14P" therefore
    // shares this name and counts as another version.
    EXPECT_EQ(firmware_name("MS3 Format 0524.05"), "MS3 Format");
}

}  // namespace
}  // namespace qz
