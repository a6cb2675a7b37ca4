// The shell on macOS: Cocoa window, WKWebView, page files under the vilm:// scheme.
// The C++ headers come first, before the system headers' macros (check, verify, nil) exist.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "befehle/bruecke.hpp"
#include "fenster/huelle.hpp"
#include "plattform/abbruch.hpp"

#define __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES 0
#import <Cocoa/Cocoa.h>
#import <WebKit/WebKit.h>

#if !__has_feature(objc_arc)
#error "this file needs -fobjc-arc"
#endif

namespace vilm {
class CocoaHuelle;
}

namespace {

NSString* als_text(std::string_view s) {
  return [[NSString alloc] initWithBytes:s.data() length:s.size() encoding:NSUTF8StringEncoding];
}

const char* c_text(NSString* s) {
  const char* t = s.UTF8String;
  return t ? t : "?";
}

// The page's console, for test pages: every console call and uncaught error goes to the shell,
// which writes it to standard error. (WebKit itself logs nothing for a non-persistent page.)
constexpr std::string_view KONSOLEN_KANAL = "vilmKonsole";
constexpr std::string_view KONSOLEN_SKRIPT = R"JS((() => {
  const kanal = window.webkit.messageHandlers.vilmKonsole;
  const melden = (art, teile) => {
    try { kanal.postMessage(art + ' ' + teile.map((t) => String(t)).join(' ')); } catch (e) {}
  };
  for (const art of ['log', 'info', 'warn', 'error', 'debug']) {
    const vorher = console[art].bind(console);
    console[art] = (...teile) => { melden(art.toUpperCase(), teile); vorher(...teile); };
  }
  window.addEventListener('error', (e) =>
      melden('ERROR', [e.message + ' (' + e.filename + ':' + e.lineno + ')']));
  window.addEventListener('unhandledrejection', (e) => melden('ERROR', [e.reason]));
})();
)JS";

}  // namespace

// Objective-C classes live at global scope; each holds a plain pointer back to the shell, which
// the shell clears before it goes away.

@interface VilmSchema : NSObject <WKURLSchemeHandler>
@property(nonatomic, assign) vilm::CocoaHuelle* huelle;
@end

@interface VilmNachrichten : NSObject <WKScriptMessageHandler>
@property(nonatomic, assign) vilm::CocoaHuelle* huelle;
@end

@interface VilmKonsole : NSObject <WKScriptMessageHandler>
@end

@interface VilmNavigation : NSObject <WKNavigationDelegate, WKUIDelegate>
@property(nonatomic, assign) vilm::CocoaHuelle* huelle;
@end

@interface VilmAnwendung : NSObject <NSApplicationDelegate, NSWindowDelegate>
@property(nonatomic, assign) vilm::CocoaHuelle* huelle;
@end

// No context menu: its "Reload" and "Back" would drop the page's pending calls.
@interface VilmAnsicht : WKWebView
@end

namespace vilm {

class CocoaHuelle final : public Huelle {
 public:
  CocoaHuelle() : lebt_(std::make_shared<bool>(true)) {}

  ~CocoaHuelle() override {
    *lebt_ = false;
    schema_.huelle = nullptr;
    nachrichten_.huelle = nullptr;
    navigation_.huelle = nullptr;
    anwendung_.huelle = nullptr;
    if (fenster_) {
      fenster_.delegate = nil;
      [fenster_ orderOut:nil];
    }
  }

  std::string_view name() const override { return "Cocoa/WKWebView"; }

  Resultat<void, std::string> starten(const FensterEinstellungen& e, Seitenkern& kern) override {
    kern_ = &kern;
    anwendung_anlegen(e);
    const NSRect rahmen = NSMakeRect(0, 0, e.breite, e.hoehe);
    ansicht_anlegen(konfiguration_anlegen(e), rahmen);
    VILM_PRUEFEN(fenster_anlegen(e, rahmen));

    NSURL* start = [NSURL URLWithString:als_text(e.startadresse)];
    if (!start) return fehlschlag("Startseite ist keine Adresse: " + e.startadresse);
    erste_ladung_ = [ansicht_ loadRequest:[NSURLRequest requestWithURL:start]];
    [fenster_ makeKeyAndOrderFront:nil];
    [fenster_ makeFirstResponder:ansicht_];
    return {};
  }

  int laufen() override {
    if (!beendet_) {
      laeuft_ = true;
      [NSApp run];
      laeuft_ = false;
    }
    return code_;
  }

  void ausfuehren(std::string skript) override {
    im_hauptfaden([skript = std::move(skript)](CocoaHuelle& h) {
      if (!h.ansicht_ || h.beendet_) return;
      NSString* text = als_text(skript);
      if (text) [h.ansicht_ evaluateJavaScript:text completionHandler:nil];
    });
  }

  void beenden(int code) override {
    im_hauptfaden([code](CocoaHuelle& h) { h.ende(code); });
  }

  // While a run goes on, App Nap must not slow its downloads and the installer down.
  void arbeit(bool laeuft) override {
    im_hauptfaden([laeuft](CocoaHuelle& h) {
      h.laeufe_ += laeuft ? 1 : -1;
      if (h.laeufe_ > 0 && !h.aktivitaet_) {
        h.aktivitaet_ = [NSProcessInfo.processInfo
            beginActivityWithOptions:NSActivityUserInitiated
                              reason:@"Vilm-Tronk richtet den Server ein"];
      } else if (h.laeufe_ <= 0 && h.aktivitaet_) {
        [NSProcessInfo.processInfo endActivity:h.aktivitaet_];
        h.aktivitaet_ = nil;
      }
    });
  }

  // ---- called from the Objective-C side, always on the main thread ----

  void ende(int code) {
    if (beendet_) return;
    beendet_ = true;
    code_ = code;
    if (!laeuft_) return;
    [NSApp stop:nil];
    // stop: takes effect only after the next event; outside an event there may be none.
    NSEvent* wecker = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                         location:NSZeroPoint
                                    modifierFlags:0
                                        timestamp:0
                                     windowNumber:0
                                          context:nil
                                          subtype:0
                                            data1:0
                                            data2:0];
    [NSApp postEvent:wecker atStart:YES];
  }

  void datei_liefern(id<WKURLSchemeTask> auftrag) {
    NSURL* url = auftrag.request.URL;
    const char* adresse = url.absoluteString.UTF8String;
    const SeitenAntwort s = kern_->seite(adresse ? adresse : "");
    NSMutableDictionary<NSString*, NSString*>* kopf = [NSMutableDictionary dictionary];
    for (const auto& [name, wert] : s.kopf) kopf[als_text(name)] = als_text(wert);
    kopf[@"Content-Length"] = [NSString stringWithFormat:@"%zu", s.inhalt.size()];
    NSURL* antwort_url = url ? url : [NSURL URLWithString:als_text(SEITEN_URSPRUNG)];
    NSHTTPURLResponse* antwort = [[NSHTTPURLResponse alloc] initWithURL:antwort_url
                                                             statusCode:s.status
                                                            HTTPVersion:@"HTTP/1.1"
                                                           headerFields:kopf];
    [auftrag didReceiveResponse:antwort];
    [auftrag didReceiveData:[NSData dataWithBytes:s.inhalt.data() length:s.inhalt.size()]];
    [auftrag didFinish];
  }

  void nachricht(WKScriptMessage* m) {
    // The bridge lives in the top frame only.
    if (!m.frameInfo.isMainFrame || ![m.body isKindOfClass:[NSString class]]) return;
    NSString* koerper = m.body;
    const char* text = koerper.UTF8String;
    if (text) kern_->nachricht(text);
  }

  bool navigation_erlaubt(WKNavigationAction* aktion) const {
    const char* ziel = aktion.request.URL.absoluteString.UTF8String;
    return ziel && kern_->navigation_erlaubt(ziel, aktion.targetFrame == nil);
  }

  // Only the first page load's own failure ends the program: without the page there is nothing
  // to show. Later failures (a link the policy stopped, WebKit error 102) are only reported.
  void navigation_gescheitert(WKNavigation* navigation, NSError* f) {
    if ([f.domain isEqualToString:NSURLErrorDomain] && f.code == NSURLErrorCancelled) return;
    if (!erste_geladen_ && (erste_ladung_ == nil || navigation == erste_ladung_)) {
      fehlgeschlagen("Seite lädt nicht", f);
      return;
    }
    std::fprintf(stderr, "Fenster-Hülle (Cocoa/WKWebView): Navigation gescheitert: %s (%s %ld)\n",
                 c_text(f.localizedDescription), c_text(f.domain), static_cast<long>(f.code));
  }

  void navigation_fertig(WKNavigation* navigation) {
    if (erste_ladung_ == nil || navigation == erste_ladung_) erste_geladen_ = true;
  }

  // The page closed itself (window.close()): the same as the window's close button.
  void seite_schliesst() {
    if (fenster_) [fenster_ performClose:nil];
  }

  void fehlgeschlagen(const char* was, NSError* f) {
    std::fprintf(stderr, "Fenster-Hülle (Cocoa/WKWebView): %s: %s\n", was,
                 f ? f.localizedDescription.UTF8String : "?");
    ende(1);
  }

 private:
  // Runs on the main thread, after whatever is queued there; dropped once the shell is gone.
  void im_hauptfaden(std::function<void(CocoaHuelle&)> tun) {
    std::shared_ptr<bool> lebt = lebt_;
    CocoaHuelle* selbst = this;
    dispatch_async(dispatch_get_main_queue(), ^{
      if (*lebt) tun(*selbst);
    });
  }

  // The steps of starten, in order.

  void anwendung_anlegen(const FensterEinstellungen& e) {
    [NSApplication sharedApplication];
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
    anwendung_ = [[VilmAnwendung alloc] init];
    anwendung_.huelle = this;
    NSApp.delegate = anwendung_;
    menue_anlegen(als_text(e.titel));
    // Inside the bundle the Dock takes icon.icns; started bare, the window icon stands in.
    if (![[NSBundle mainBundle] objectForInfoDictionaryKey:@"CFBundleIconFile"] &&
        !e.icon_png.empty()) {
      NSData* daten = [NSData dataWithBytes:e.icon_png.data() length:e.icon_png.size()];
      if (NSImage* bild = [[NSImage alloc] initWithData:daten]) NSApp.applicationIconImage = bild;
    }
  }

  // The page files under our own scheme, the bridge's script and its messages to the core.
  WKWebViewConfiguration* konfiguration_anlegen(const FensterEinstellungen& e) {
    WKWebViewConfiguration* konfiguration = [[WKWebViewConfiguration alloc] init];
    // Nothing of the page is kept on disk: no cache, no storage.
    konfiguration.websiteDataStore = [WKWebsiteDataStore nonPersistentDataStore];
    schema_ = [[VilmSchema alloc] init];
    schema_.huelle = this;
    [konfiguration setURLSchemeHandler:schema_ forURLScheme:als_text(SEITEN_SCHEMA)];

    WKUserContentController* inhalte = [[WKUserContentController alloc] init];
    if (e.konsole) {
      [inhalte addUserScript:[[WKUserScript alloc]
                                   initWithSource:als_text(KONSOLEN_SKRIPT)
                                    injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                 forMainFrameOnly:YES]];
      [inhalte addScriptMessageHandler:[[VilmKonsole alloc] init] name:als_text(KONSOLEN_KANAL)];
    }
    WKUserScript* bruecke =
        [[WKUserScript alloc] initWithSource:als_text(e.bruecken_skript)
                               injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                            forMainFrameOnly:YES];
    [inhalte addUserScript:bruecke];
    nachrichten_ = [[VilmNachrichten alloc] init];
    nachrichten_.huelle = this;
    [inhalte addScriptMessageHandler:nachrichten_ name:als_text(BRUECKEN_KANAL)];
    konfiguration.userContentController = inhalte;
    konfiguration.preferences.javaScriptCanOpenWindowsAutomatically = NO;
    return konfiguration;
  }

  void ansicht_anlegen(WKWebViewConfiguration* konfiguration, NSRect rahmen) {
    ansicht_ = [[VilmAnsicht alloc] initWithFrame:rahmen configuration:konfiguration];
    navigation_ = [[VilmNavigation alloc] init];
    navigation_.huelle = this;
    ansicht_.navigationDelegate = navigation_;
    ansicht_.UIDelegate = navigation_;
    ansicht_.allowsBackForwardNavigationGestures = NO;
    ansicht_.allowsMagnification = NO;
  }

  // A fixed-size window around the view, centred, without zoom or full screen.
  Resultat<void, std::string> fenster_anlegen(const FensterEinstellungen& e, NSRect rahmen) {
    const NSWindowStyleMask stil =
        NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
    fenster_ = [[NSWindow alloc] initWithContentRect:rahmen
                                           styleMask:stil
                                             backing:NSBackingStoreBuffered
                                               defer:NO];
    if (!fenster_) return fehlschlag("Fenster ließ sich nicht anlegen");
    // The window is ours to keep until the shell goes; closing must not free it behind ARC.
    fenster_.releasedWhenClosed = NO;
    fenster_.title = als_text(e.titel);
    fenster_.contentMinSize = rahmen.size;
    fenster_.contentMaxSize = rahmen.size;
    fenster_.collectionBehavior = NSWindowCollectionBehaviorFullScreenNone;
    fenster_.delegate = anwendung_;
    fenster_.contentView = ansicht_;
    [[fenster_ standardWindowButton:NSWindowZoomButton] setEnabled:NO];
    [fenster_ center];
    return {};
  }

  static NSMenu* untermenue(NSMenu* leiste, NSString* titel) {
    NSMenuItem* eintrag = [[NSMenuItem alloc] init];
    [leiste addItem:eintrag];
    NSMenu* menue = [[NSMenu alloc] initWithTitle:titel];
    eintrag.submenu = menue;
    return menue;
  }

  // The usual menus, in German like everything else the player sees: ⌘H, ⌘Q, ⌘W, ⌘M, copying.
  static void menue_anlegen(NSString* name) {
    NSMenu* leiste = [[NSMenu alloc] init];
    NSMenu* app = untermenue(leiste, name);
    [app addItemWithTitle:[NSString stringWithFormat:@"%@ ausblenden", name]
                   action:@selector(hide:)
            keyEquivalent:@"h"];
    NSMenuItem* andere = [app addItemWithTitle:@"Andere ausblenden"
                                        action:@selector(hideOtherApplications:)
                                 keyEquivalent:@"h"];
    andere.keyEquivalentModifierMask = NSEventModifierFlagOption | NSEventModifierFlagCommand;
    [app addItemWithTitle:@"Alle einblenden"
                   action:@selector(unhideAllApplications:)
            keyEquivalent:@""];
    [app addItem:[NSMenuItem separatorItem]];
    [app addItemWithTitle:[NSString stringWithFormat:@"%@ beenden", name]
                   action:@selector(terminate:)
            keyEquivalent:@"q"];

    NSMenu* ablage = untermenue(leiste, @"Ablage");
    [ablage addItemWithTitle:@"Fenster schließen"
                      action:@selector(performClose:)
               keyEquivalent:@"w"];

    NSMenu* bearbeiten = untermenue(leiste, @"Bearbeiten");
    [bearbeiten addItemWithTitle:@"Ausschneiden" action:@selector(cut:) keyEquivalent:@"x"];
    [bearbeiten addItemWithTitle:@"Kopieren" action:@selector(copy:) keyEquivalent:@"c"];
    [bearbeiten addItemWithTitle:@"Einsetzen" action:@selector(paste:) keyEquivalent:@"v"];
    [bearbeiten addItemWithTitle:@"Alles auswählen"
                          action:@selector(selectAll:)
                   keyEquivalent:@"a"];

    NSMenu* fenster = untermenue(leiste, @"Fenster");
    [fenster addItemWithTitle:@"Im Dock ablegen"
                       action:@selector(performMiniaturize:)
                keyEquivalent:@"m"];
    NSApp.mainMenu = leiste;
    NSApp.windowsMenu = fenster;
  }

  Seitenkern* kern_ = nullptr;
  std::shared_ptr<bool> lebt_;  // read and cleared on the main thread only
  VilmAnwendung* anwendung_ = nil;
  VilmSchema* schema_ = nil;
  VilmNachrichten* nachrichten_ = nil;
  VilmNavigation* navigation_ = nil;
  NSWindow* fenster_ = nil;
  WKWebView* ansicht_ = nil;
  WKNavigation* erste_ladung_ = nil;
  bool erste_geladen_ = false;
  id<NSObject> aktivitaet_ = nil;
  int laeufe_ = 0;
  bool laeuft_ = false;
  bool beendet_ = false;
  int code_ = 0;
};

Resultat<std::unique_ptr<Huelle>, std::string> huelle_laden() {
  return std::unique_ptr<Huelle>(std::make_unique<CocoaHuelle>());
}

}  // namespace vilm

// No exception may unwind through WebKit: the page's messages go to the core, which stops them
// itself; a page file that cannot be served fails its request here.

@implementation VilmSchema
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  if (self.huelle) {
    try {
      self.huelle->datei_liefern(urlSchemeTask);
      return;
    } catch (...) {
      std::fputs("Fenster-Hülle (Cocoa/WKWebView): Seitendatei nicht geliefert\n", stderr);
    }
  }
  [urlSchemeTask didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                                      code:NSURLErrorCancelled
                                                  userInfo:nil]];
}
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  // Every task is answered in full inside start; there is nothing left to stop.
}
@end

@implementation VilmNachrichten
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  // The core lets nothing thrown get out.
  if (self.huelle) self.huelle->nachricht(message);
}
@end

@implementation VilmKonsole
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  if (![message.body isKindOfClass:[NSString class]]) return;
  NSString* zeile = message.body;
  std::fprintf(stderr, "CONSOLE %s\n", c_text(zeile));
}
@end

@implementation VilmNavigation
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  const bool erlaubt = self.huelle && self.huelle->navigation_erlaubt(navigationAction);
  decisionHandler(erlaubt ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  if (self.huelle) self.huelle->navigation_gescheitert(navigation, error);
}
- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error {
  if (self.huelle) self.huelle->navigation_gescheitert(navigation, error);
}
- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
  if (self.huelle) self.huelle->navigation_fertig(navigation);
}
- (void)webViewDidClose:(WKWebView*)webView {
  if (self.huelle) self.huelle->seite_schliesst();
}
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  if (self.huelle) self.huelle->fehlgeschlagen("Seitenprozess beendet", nil);
}
@end

@implementation VilmAnwendung
- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  if (@available(macOS 14.0, *)) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }
}
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  return YES;
}
- (void)applicationWillTerminate:(NSNotification*)notification {
  // ⌘Q, logout, or the last window gone: AppKit calls exit() next. A run in progress is ended
  // and cleaned up as on the other systems, and its threads must not meet the static
  // destructors.
  vilm::plattform::sofort_beenden(0, "Programm beendet");
}
- (void)windowWillClose:(NSNotification*)notification {
  if (self.huelle) self.huelle->ende(0);
}
- (BOOL)windowShouldZoom:(NSWindow*)window toFrame:(NSRect)newFrame {
  return NO;
}
@end

@implementation VilmAnsicht
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
  [menu removeAllItems];
}
@end
