// A desktop input method's bus, as far as the X11 input tests need one.
//
// usage: x11_fake_input_method SOCKET
//
// Listens on the unix socket SOCKET, writes the file in which input method
// clients look up that address ($XDG_CONFIG_HOME/ibus/bus/...) and prints
// "LISTENING <address>". The same address also serves as the session bus:
// the window library asks for one before it looks for an input method.
//
// Every call a client makes on its input context is printed as one line:
// "CAPS <capabilities>", "CURSOR <x> <y> <width> <height>", "FOCUS in",
// "FOCUS out", "RESET". Keys are left to the client (ProcessKeyEvent answers
// false). A line "commit <text>" on standard input commits the UTF-8 text to
// the client that made the input context; the end of standard input ends
// the program.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kContextPath = "/org/freedesktop/IBus/InputContext_1";

std::mutex gMutex;
GDBusConnection* gClient = nullptr;

void say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string machineId()
{
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (in >> id)
            return id;
    }
    return std::string();
}

// Where clients of this display look for the address: host and display
// number from DISPLAY (":99.0" is host "unix", display "99").
std::string addressFile()
{
    const char* config = g_getenv("XDG_CONFIG_HOME");
    std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : ":0";
    const std::string::size_type colon = display.rfind(':');
    if (!config || colon == std::string::npos)
        return std::string();
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    const std::string::size_type dot = number.find('.');
    if (dot != std::string::npos)
        number.erase(dot);
    if (host.empty())
        host = "unix";
    return std::string(config) + "/ibus/bus/" + machineId() + "-" + host + "-" + number;
}

// Answers every call itself: no object of the connection's own is involved.
GDBusMessage* answer(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return message;
    const std::string member = g_dbus_message_get_member(message) ? g_dbus_message_get_member(message) : "";
    GVariant* body = g_dbus_message_get_body(message);
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    if (member == "Hello") {
        g_dbus_message_set_body(reply, g_variant_new("(s)", ":1.1"));
    } else if (member == "CreateInputContext") {
        g_dbus_message_set_body(reply, g_variant_new("(o)", kContextPath));
        std::lock_guard<std::mutex> lock(gMutex);
        if (gClient)
            g_object_unref(gClient);
        gClient = G_DBUS_CONNECTION(g_object_ref(connection));
    } else if (member == "SetCapabilities" && body && g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
        guint32 caps = 0;
        g_variant_get(body, "(u)", &caps);
        say("CAPS " + std::to_string(caps));
    } else if (member == "SetCursorLocation" && body && g_variant_is_of_type(body, G_VARIANT_TYPE("(iiii)"))) {
        gint32 x = 0, y = 0, width = 0, height = 0;
        g_variant_get(body, "(iiii)", &x, &y, &width, &height);
        say("CURSOR " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
            std::to_string(height));
    } else if (member == "ProcessKeyEvent") {
        g_dbus_message_set_body(reply, g_variant_new("(b)", FALSE));
    } else if (member == "FocusIn" || member == "FocusOut") {
        say(member == "FocusIn" ? "FOCUS in" : "FOCUS out");
    } else if (member == "Reset") {
        say("RESET");
    } else if (member != "AddMatch" && member != "RemoveMatch") {
        g_object_unref(reply);
        reply =
            g_dbus_message_new_method_error(message, "org.freedesktop.DBus.Error.UnknownMethod", "%s", member.c_str());
    }
    if (!(g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED))
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    g_object_unref(message);
    return nullptr;
}

gboolean onNewConnection(GDBusServer*, GDBusConnection* connection, gpointer)
{
    g_object_ref(connection);
    g_dbus_connection_add_filter(connection, &answer, nullptr, nullptr);
    return TRUE;
}

// The connection's own thread runs answer(), which prints through say(), and
// the flush below waits for that thread: holding gMutex over the send would
// leave both waiting for good once the client's reply to the committed text
// (its new caret place) comes in before the flush is done.
void commit(const std::string& text)
{
    GDBusConnection* client = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gClient)
            client = G_DBUS_CONNECTION(g_object_ref(gClient));
    }
    if (!client) {
        say("NO CLIENT");
        return;
    }
    GDBusMessage* signal = g_dbus_message_new_signal(kContextPath, "org.freedesktop.IBus.InputContext", "CommitText");
    GVariant* ibusText =
        g_variant_new_parsed("('IBusText', @a{sv} {}, %s, <('IBusAttrList', @a{sv} {}, @av [])>)", text.c_str());
    g_dbus_message_set_body(signal, g_variant_new("(v)", ibusText));
    g_dbus_connection_send_message(client, signal, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_dbus_connection_flush_sync(client, nullptr, nullptr);
    g_object_unref(signal);
    g_object_unref(client);
    say("COMMITTED");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
        return 2;
    }
    const std::string file = addressFile();
    if (file.empty()) {
        std::fprintf(stderr, "XDG_CONFIG_HOME and DISPLAY must be set\n");
        return 2;
    }
    gchar* guid = g_dbus_generate_guid();
    GError* error = nullptr;
    const std::string listen = std::string("unix:path=") + argv[1];
    GDBusServer* server =
        g_dbus_server_new_sync(listen.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid, nullptr, nullptr, &error);
    g_free(guid);
    if (!server) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", listen.c_str(), error->message);
        return 1;
    }
    g_signal_connect(server, "new-connection", G_CALLBACK(&onNewConnection), nullptr);
    g_dbus_server_start(server);
    const std::string address = g_dbus_server_get_client_address(server);

    gchar* folder = g_path_get_dirname(file.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    {
        std::ofstream out(file);
        out << "IBUS_ADDRESS=" << address << "\n";
    }
    say("LISTENING " + address);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread input([loop] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.compare(0, 7, "commit ") == 0)
                commit(line.substr(7));
        }
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    input.join();
    g_dbus_server_stop(server);
    g_object_unref(server);
    g_main_loop_unref(loop);
    return 0;
}
