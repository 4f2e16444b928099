// The root-certificate prompt: Yes turns decryption on only when the engine took the settings;
// without an engine the user hears that it failed and nothing changes.
#include <chrono>
#include <thread>

#include "AppSettings.h"
#include "QVNSharedMem.h"
#include "app/RootCertificate.h"
#include "app_test_support.h"

using namespace apptest;

namespace {

TEST(RootCertificate, SucceedsOnlyWhenTheEngineTakesTheDocument) {
    App();
    Engine engine;
    ASSERT_TRUE(engine.AwaitReady());
    // Open the settings channel while the engine is there.
    ASSERT_NE(GetSettingsWriter(), nullptr);

    AppSettings settings;
    settings.HttpsMode = 2;
    FakePrompter prompter;

    // No: nothing changes, nothing is sent.
    prompter.answers = {IDNO};
    EXPECT_FALSE(PromptInstallRootCertificate(settings));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.shown[0].systemBox);
    EXPECT_TRUE(prompter.shown[0].withCancel) << "asked Yes/No";
    EXPECT_EQ(prompter.shown[0].iconKind, kIconQuestion);
    EXPECT_EQ(prompter.shown[0].text,
              "To decrypt SSL traffic, Tracewell needs to install a root certificate to the "
              "Windows Trusted CA list. This is generally safe.\n\nCertificate name:\nTRACEWELL CA "
              "for DEBUG ONLY\n\nAdd certificate now?");
    EXPECT_EQ(settings.DecryptSsl, 0);
    EXPECT_EQ(settings.HttpsMode, 2);
    Received none = engine.ReadUntilQuiet();
    EXPECT_TRUE(none.documents.empty());

    // Yes with the engine there: decryption on, the engine has the document, success reported.
    prompter.shown.clear();
    prompter.answers = {IDYES};
    EXPECT_TRUE(PromptInstallRootCertificate(settings));
    EXPECT_EQ(settings.DecryptSsl, 1);
    EXPECT_EQ(settings.HttpsMode, 1);
    Received sent = engine.Read(1, 0);
    ASSERT_EQ(sent.documents.size(), 1u);
    EXPECT_EQ(sent.documents[0], settings.ToXmlString());
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].iconKind, kIconInformation);
    EXPECT_EQ(prompter.shown[1].text.rfind("The certificate has been added.", 0), 0u);

    // The engine is gone: Yes changes nothing and says it could not be done.
    engine.Stop();
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {
        gone = GetSettingsWriter()->IsReaderAttached() == FALSE;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(gone);
    AppSettings fresh;
    prompter.shown.clear();
    prompter.answers = {IDYES};
    EXPECT_FALSE(PromptInstallRootCertificate(fresh));
    EXPECT_EQ(fresh.DecryptSsl, 0);
    EXPECT_EQ(fresh.HttpsMode, 2);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].iconKind, kIconError);
    EXPECT_EQ(prompter.shown[1].text.find("has been added"), std::string::npos);
    EXPECT_NE(prompter.shown[1].text.find("could not be added"), std::string::npos);
}

}  // namespace
