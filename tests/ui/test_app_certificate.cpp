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
              "To decrypt SSL traffic, Tracewell needs a root certificate of its own in the "
              "system's trust store. This is generally safe.\n\nCertificate name:\nTRACEWELL CA "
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
    // The program only knows that the engine has the request: it says so, and what comes next,
    // never that the certificate is installed.
    EXPECT_EQ(prompter.shown[1].text.rfind("The request to install the certificate went to the "
                                           "Tracewell capture engine",
                                           0),
              0u)
        << prompter.shown[1].text;
    EXPECT_NE(prompter.shown[1].text.find("restart"), std::string::npos);
    EXPECT_EQ(prompter.shown[1].text.find("has been added"), std::string::npos);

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
    EXPECT_NE(prompter.shown[1].text.find("could not be requested"), std::string::npos);
}

}  // namespace
