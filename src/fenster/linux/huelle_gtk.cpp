// The shell on Linux: GTK 3 window, WebKitGTK 4.1 view, page files under the vilm:// scheme.
// Built as a module of its own that only window mode loads; it reaches the program only through
// the core's virtual calls.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <csignal>

#include "befehle/bruecke.hpp"
#include "fenster/huelle.hpp"
#include "plattform/abbruch.hpp"

namespace vilm {

namespace {

// Work handed to the GTK main thread.
struct Auftrag {
  std::function<void()> tun;
};

gboolean auftrag_ausfuehren(gpointer p) {
  static_cast<Auftrag*>(p)->tun();
  return G_SOURCE_REMOVE;
}
void auftrag_loeschen(gpointer p) {
  delete static_cast<Auftrag*>(p);
}

void im_hauptfaden(std::function<void()> tun) {
  // Runs at once when called on the main thread, otherwise from the main loop.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, auftrag_ausfuehren,
                             new Auftrag{std::move(tun)}, auftrag_loeschen);
}

class GtkHuelle final : public Huelle {
 public:
  ~GtkHuelle() override {
    if (fenster_) gtk_widget_destroy(fenster_);
  }

  std::string_view name() const override { return "GTK/WebKitGTK"; }

  Resultat<void, std::string> starten(const FensterEinstellungen& e, Seitenkern& kern) override {
    kern_ = &kern;
    VILM_PRUEFEN(anzeige_oeffnen(e));
    massstab_messen(e);
    WebKitWebContext* kontext = kontext_anlegen();
    WebKitUserContentManager* inhalte = webkit_user_content_manager_new();
    if (auto r = bruecke_anmelden(inhalte, e); !r) {
      g_object_unref(inhalte);
      g_object_unref(kontext);
      return r;
    }
    ansicht_anlegen(kontext, inhalte, e);
    fenster_anlegen(e);
    signale_abfangen();

    webkit_web_view_load_uri(ansicht_, e.startadresse.c_str());
    gtk_widget_show_all(fenster_);
    gtk_widget_grab_focus(GTK_WIDGET(ansicht_));
    return {};
  }

  int laufen() override {
    laeuft_ = true;
    gtk_main();
    laeuft_ = false;
    return code_;
  }

  void beenden(int code) override {
    im_hauptfaden([this, code] {
      if (!beendet_) grund_ = "beendet über die Seite";
      ende(code);
    });
  }

  std::string ende_grund() const override { return grund_; }

  void ausfuehren(std::string skript) override {
    im_hauptfaden([this, skript = std::move(skript)] {
      if (!ansicht_ || beendet_) return;
      webkit_web_view_evaluate_javascript(ansicht_, skript.c_str(),
                                          static_cast<gssize>(skript.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }

 private:
  void ende(int code) {
    if (beendet_) return;
    beendet_ = true;
    code_ = code;
    if (laeuft_) gtk_main_quit();
  }

  // The steps of starten, in order.

  static Resultat<void, std::string> anzeige_oeffnen(const FensterEinstellungen& e) {
    if (!e.anwendungs_id.empty()) g_set_prgname(e.anwendungs_id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
      const char* anzeige = std::getenv("DISPLAY");
      return fehlschlag("keine Anzeige (DISPLAY=" + std::string(anzeige ? anzeige : "") + ")");
    }
    return {};
  }

  // WebKitGTK zooms the page by the desktop's text scale (the screen resolution over 96 dpi:
  // Xft.dpi, gtk-xft-dpi, GDK_DPI_SCALE) but leaves the window as it is, so a larger text would
  // push the fixed layout out of it. The window grows by the same factor instead, as far as the
  // work area holds it, and the page zoom makes up the difference.
  void massstab_messen(const FensterEinstellungen& e) {
    const double aufloesung = gdk_screen_get_resolution(gdk_screen_get_default());
    text_massstab_ = aufloesung > 0 ? aufloesung / 96.0 : 1.0;
    GdkDisplay* anzeige = gdk_display_get_default();
    GdkMonitor* schirm = gdk_display_get_primary_monitor(anzeige);
    if (!schirm && gdk_display_get_n_monitors(anzeige) > 0)
      schirm = gdk_display_get_monitor(anzeige, 0);
    GdkRectangle arbeit{0, 0, e.breite, e.hoehe};
    if (schirm) gdk_monitor_get_workarea(schirm, &arbeit);
    massstab_ = fenster_massstab(text_massstab_, {arbeit.width, arbeit.height}, {e.breite, e.hoehe},
                                 TITELLEISTE);
  }

  // The page files come from the core under our own scheme.
  WebKitWebContext* kontext_anlegen() {
    const std::string schema(SEITEN_SCHEMA);
    // Nothing of the page is kept on disk: no cache, no storage.
    WebKitWebContext* kontext = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(kontext, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(kontext, schema.c_str(), &GtkHuelle::datei_liefern, this,
                                           nullptr);
    auto* sicherheit = webkit_web_context_get_security_manager(kontext);
    webkit_security_manager_register_uri_scheme_as_secure(sicherheit, schema.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sicherheit, schema.c_str());
    return kontext;
  }

  // The bridge's script in every top frame, and its messages to the core.
  Resultat<void, std::string> bruecke_anmelden(WebKitUserContentManager* inhalte,
                                               const FensterEinstellungen& e) {
    WebKitUserScript* bruecke =
        webkit_user_script_new(e.bruecken_skript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(inhalte, bruecke);
    webkit_user_script_unref(bruecke);
    const std::string signal = "script-message-received::" + std::string(BRUECKEN_KANAL);
    g_signal_connect(inhalte, signal.c_str(), G_CALLBACK(&GtkHuelle::nachricht), this);
    if (!webkit_user_content_manager_register_script_message_handler(
            inhalte, std::string(BRUECKEN_KANAL).c_str())) {
      return fehlschlag("Nachrichtenkanal ließ sich nicht anmelden");
    }
    return {};
  }

  // The view takes over both references.
  void ansicht_anlegen(WebKitWebContext* kontext, WebKitUserContentManager* inhalte,
                       const FensterEinstellungen& e) {
    ansicht_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontext,
                                            "user-content-manager", inhalte, nullptr));
    g_object_unref(inhalte);
    g_object_unref(kontext);
    WebKitSettings* s = webkit_web_view_get_settings(ansicht_);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, e.konsole);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    // A still page needs no GPU; without one (virtual machines, Xvfb) GPU mode paints nothing.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_set_zoom_level(ansicht_, massstab_.faktor / text_massstab_);
    g_signal_connect(ansicht_, "decide-policy", G_CALLBACK(&GtkHuelle::entscheiden), this);
    // No context menu: its "Reload" and "Back" would drop the page's pending calls.
    g_signal_connect(ansicht_, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    g_signal_connect(ansicht_, "web-process-terminated", G_CALLBACK(&GtkHuelle::abgestuerzt), this);
    g_signal_connect(ansicht_, "load-failed", G_CALLBACK(&GtkHuelle::laden_fehlgeschlagen), this);
    // The page closed itself (window.close()): the same as the window's close button.
    g_signal_connect(ansicht_, "close", G_CALLBACK(&GtkHuelle::seite_schliesst), this);
  }

  // A fixed-size window around the view, centred, with the program's icon.
  void fenster_anlegen(const FensterEinstellungen& e) {
    fenster_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(fenster_);
    gtk_window_set_title(w, e.titel.c_str());
    gtk_window_set_default_size(w, massstab_.breite, massstab_.hoehe);
    gtk_widget_set_size_request(GTK_WIDGET(ansicht_), massstab_.breite, massstab_.hoehe);
    GdkGeometry g{};
    g.min_width = g.max_width = massstab_.breite;
    g.min_height = g.max_height = massstab_.hoehe;
    gtk_window_set_geometry_hints(
        w, nullptr, &g, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_set_resizable(w, FALSE);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (GdkPixbuf* bild = icon_laden(e.icon_png)) {
      gtk_window_set_icon(w, bild);
      gtk_window_set_default_icon(bild);
      g_object_unref(bild);
    }
    gtk_container_add(GTK_CONTAINER(fenster_), GTK_WIDGET(ansicht_));
    g_signal_connect(fenster_, "realize", G_CALLBACK(&GtkHuelle::verwirklicht), nullptr);
    g_signal_connect(fenster_, "destroy", G_CALLBACK(&GtkHuelle::zerstoert), this);
  }

  // A closed terminal, Ctrl+C or SIGTERM end the program the way closing the window does, from
  // the main loop; the exit status is the shell's 128 + signal.
  void signale_abfangen() {
    for (auto& z : signale_) {
      z.huelle = this;
      g_unix_signal_add(z.signal, &GtkHuelle::signal_erhalten, &z);
    }
  }

  static GdkPixbuf* icon_laden(std::span<const unsigned char> png) {
    if (png.empty()) return nullptr;
    GdkPixbufLoader* lader = gdk_pixbuf_loader_new();
    GdkPixbuf* bild = nullptr;
    if (gdk_pixbuf_loader_write(lader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(lader, nullptr)) {
      bild = gdk_pixbuf_loader_get_pixbuf(lader);
      if (bild) g_object_ref(bild);
    } else {
      gdk_pixbuf_loader_close(lader, nullptr);
    }
    g_object_unref(lader);
    return bild;
  }

  static void datei_liefern(WebKitURISchemeRequest* anfrage, gpointer selbst) {
    auto* h = static_cast<GtkHuelle*>(selbst);
    SeitenAntwort s = h->kern_->seite(webkit_uri_scheme_request_get_uri(anfrage));
    auto* text = new std::string(std::move(s.inhalt));
    GBytes* bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    GInputStream* strom = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* antwort =
        webkit_uri_scheme_response_new(strom, static_cast<gint64>(g_bytes_get_size(bytes)));
    g_bytes_unref(bytes);
    g_object_unref(strom);
    webkit_uri_scheme_response_set_status(antwort, s.status, s.status_text.c_str());
    SoupMessageHeaders* kopf = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, wert] : s.kopf) {
      soup_message_headers_append(kopf, name.c_str(), wert.c_str());
    }
    // The header set replaces the response's type, so the type is set again after it.
    webkit_uri_scheme_response_set_http_headers(antwort, kopf);
    webkit_uri_scheme_response_set_content_type(antwort, s.typ.c_str());
    webkit_uri_scheme_request_finish_with_response(anfrage, antwort);
    g_object_unref(antwort);
  }

  static void nachricht(WebKitUserContentManager*, WebKitJavascriptResult* ergebnis,
                        gpointer selbst) {
    auto* h = static_cast<GtkHuelle*>(selbst);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* wert = webkit_javascript_result_get_js_value(ergebnis);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!jsc_value_is_string(wert)) return;
    gchar* text = jsc_value_to_string(wert);
    h->kern_->nachricht(text);
    g_free(text);
  }

  static gboolean entscheiden(WebKitWebView*, WebKitPolicyDecision* entscheidung,
                              WebKitPolicyDecisionType typ, gpointer selbst) {
    if (typ != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        typ != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* h = static_cast<GtkHuelle*>(selbst);
    auto* aktion = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(entscheidung));
    const char* ziel = webkit_uri_request_get_uri(webkit_navigation_action_get_request(aktion));
    if (ziel &&
        h->kern_->navigation_erlaubt(ziel, typ == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
      webkit_policy_decision_use(entscheidung);
    } else {
      webkit_policy_decision_ignore(entscheidung);
    }
    return TRUE;
  }

  static void abgestuerzt(WebKitWebView*, WebKitWebProcessTerminationReason grund,
                          gpointer selbst) {
    auto* h = static_cast<GtkHuelle*>(selbst);
    std::fprintf(stderr, "Fenster-Hülle (GTK/WebKitGTK): Seitenprozess beendet (%s)\n",
                 grund == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "Speichergrenze" : "Absturz");
    if (!h->beendet_) h->grund_ = "Seitenprozess beendet";
    h->ende(1);
  }

  static gboolean laden_fehlgeschlagen(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* f,
                                       gpointer selbst) {
    auto* h = static_cast<GtkHuelle*>(selbst);
    if (g_error_matches(f, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(f, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      return FALSE;
    }
    std::fprintf(stderr, "Fenster-Hülle (GTK/WebKitGTK) startet nicht: %s: %s\n", uri,
                 f ? f->message : "?");
    h->ende(1);
    return FALSE;
  }

  struct SignalZiel {
    int signal;
    GtkHuelle* huelle = nullptr;
  };

  static gboolean signal_erhalten(gpointer daten) {
    auto* z = static_cast<SignalZiel*>(daten);
    GtkHuelle* h = z->huelle;
    if (!h->beendet_) h->grund_ = "Signal " + plattform::signal_name(z->signal);
    h->ende(128 + z->signal);
    return G_SOURCE_CONTINUE;
  }

  static void seite_schliesst(WebKitWebView*, gpointer selbst) {
    auto* h = static_cast<GtkHuelle*>(selbst);
    if (h->fenster_) gtk_window_close(GTK_WINDOW(h->fenster_));
  }

  static void verwirklicht(GtkWidget* w, gpointer) {
    // No maximize button and no maximize action from the window manager.
    gdk_window_set_functions(
        gtk_widget_get_window(w),
        static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
  }

  static void zerstoert(GtkWidget*, gpointer selbst) {
    auto* h = static_cast<GtkHuelle*>(selbst);
    h->fenster_ = nullptr;
    h->ansicht_ = nullptr;
    h->ende(0);
  }

  // Kept free below the work area's top for the window manager's title bar.
  static constexpr int TITELLEISTE = 48;

  Seitenkern* kern_ = nullptr;
  double text_massstab_ = 1;
  Massstab massstab_;
  GtkWidget* fenster_ = nullptr;
  WebKitWebView* ansicht_ = nullptr;
  bool laeuft_ = false;
  bool beendet_ = false;
  int code_ = 0;
  std::string grund_ = "Fenster geschlossen";
  SignalZiel signale_[3] = {{SIGHUP}, {SIGINT}, {SIGTERM}};
};

}  // namespace

}  // namespace vilm

// The module's one entry: the program takes ownership of the shell.
extern "C" __attribute__((visibility("default"))) vilm::Huelle* vilm_huelle_erzeugen() {
  return new vilm::GtkHuelle();
}
