#pragma once
// TemplateComposeWindow: a compose window for a message that is kept, not
// sent. Its Send button and menu option save (the window closes with run
// answering 1 and the opener builds the message), nothing is checked
// before, there is no delivery-status option, an empty message starts from
// a fixed HTML document, and the window keeps its settings in the XML file
// its opener names.
//
// GUI thread only.

#include "client/compose/compose_window.h"
#include "files/formats/kx_xml.h"

namespace ostrel {

class TemplateComposeWindow : public ComposeWindow {
public:
    TemplateComposeWindow();

    kx::XmlDocument settings_document;
    uint8_t settings_saving = 0;
    // The HTML document an empty message starts from.
    kx::String template_html;
    // The XML settings file; empty: no settings are read or written.
    kx::String settings_path;

    // Set before the window is created.
    void settings_path_set(const char* path);
    // A message text fills the window as an import does; an empty one
    // gives the body the template, shown in the editor.
    void load(const kx::String& message_text);

    // The window's help; the body pane's controls take the topic, and the
    // HTML editor's Attribute Editor and Edit Style the document with
    // their own topics.
    void help_set(const char* document, const char* topic);

    void on_create() override;
    void settings_exchange_extra(kx::Serializer& s) override;
    void settings_commit() override;
    kx::Serializer* settings_serializer(bool save) override;
    // Kept, not handed over: the opener takes sent_mime or builds anew.
    bool message_hand_over(kx::String& mime, kx::String& error) override;
};

// The template's text: the lines of the empty message, each ended by CR LF.
extern const char TEMPLATE_COMPOSE_HTML[];

} // namespace ostrel
