// The shell on macOS: Cocoa window, WKWebView, page files under the vilm:// scheme.
// The C++ headers come first, before the system headers' macros (check, verify, nil) exist.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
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

constexpr std::string_view SCHEMA = "vilm";
constexpr std::string_view WIRT = "app";
constexpr std::string_view URSPRUNG = "vilm://app/";

}  // namespace

// Objective-C classes live at global scope; each holds a plain pointer back to the shell, which
// the shell clears before it goes away.

@interface VilmSchema : NSObject <WKURLSchemeHandler>
@property(nonatomic, assign) vilm::CocoaHuelle* huelle;
@end

@interface VilmNachrichten : NSObject <WKScriptMessageHandler>
@property(nonatomic, assign) vilm::CocoaHuelle* huelle;
@end

@interface VilmNavigation : NSObject <WKNavigationDelegate>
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

  Resultat<void, std::string> starten(const FensterEinstellungen& e, Empfang empfang) override {
    einstellungen_ = e;
    empfang_ = std::move(empfang);
    if (!datei_finden(e.dateien, e.startseite)) {
      return fehlschlag("Startseite fehlt: " + e.startseite);
    }

    [NSApplication sharedApplication];
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
    anwendung_ = [[VilmAnwendung alloc] init];
    anwendung_.huelle = this;
    NSApp.delegate = anwendung_;
    menue_anlegen();
    // Inside the bundle the Dock takes icon.icns; started bare, the window icon stands in.
    if (![[NSBundle mainBundle] objectForInfoDictionaryKey:@"CFBundleIconFile"] &&
        !e.icon_png.empty()) {
      NSData* daten = [NSData dataWithBytes:e.icon_png.data() length:e.icon_png.size()];
      if (NSImage* bild = [[NSImage alloc] initWithData:daten]) NSApp.applicationIconImage = bild;
    }

    WKWebViewConfiguration* konfiguration = [[WKWebViewConfiguration alloc] init];
    // Nothing of the page is kept on disk: no cache, no storage.
    konfiguration.websiteDataStore = [WKWebsiteDataStore nonPersistentDataStore];
    schema_ = [[VilmSchema alloc] init];
    schema_.huelle = this;
    [konfiguration setURLSchemeHandler:schema_ forURLScheme:als_text(SCHEMA)];

    WKUserContentController* inhalte = [[WKUserContentController alloc] init];
    WKUserScript* bruecke =
        [[WKUserScript alloc] initWithSource:als_text(bruecken_skript())
                               injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                            forMainFrameOnly:YES];
    [inhalte addUserScript:bruecke];
    nachrichten_ = [[VilmNachrichten alloc] init];
    nachrichten_.huelle = this;
    [inhalte addScriptMessageHandler:nachrichten_ name:als_text(BRUECKEN_KANAL)];
    konfiguration.userContentController = inhalte;
    konfiguration.preferences.javaScriptCanOpenWindowsAutomatically = NO;

    const NSRect rahmen = NSMakeRect(0, 0, e.breite, e.hoehe);
    ansicht_ = [[VilmAnsicht alloc] initWithFrame:rahmen configuration:konfiguration];
    navigation_ = [[VilmNavigation alloc] init];
    navigation_.huelle = this;
    ansicht_.navigationDelegate = navigation_;
    ansicht_.allowsBackForwardNavigationGestures = NO;
    ansicht_.allowsMagnification = NO;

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

    NSURL* start = [NSURL URLWithString:als_text(std::string(URSPRUNG) + e.startseite)];
    if (!start) return fehlschlag("Startseite ist keine Adresse: " + e.startseite);
    [ansicht_ loadRequest:[NSURLRequest requestWithURL:start]];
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

  void antworten(std::uint64_t ruf, Antwort a) override { ausfuehren(antwort_skript(ruf, a)); }

  void senden(std::string_view ereignis, std::string payload_json) override {
    ausfuehren(ereignis_skript(ereignis, payload_json));
  }

  void beenden(int code) override {
    im_hauptfaden([code](CocoaHuelle& h) { h.ende(code); });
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
    const char* wirt = url.host.UTF8String;
    const char* pfad = url.path.UTF8String;
    const EingebetteteDatei* d = nullptr;
    if (url && wirt && pfad && std::string_view(wirt) == WIRT)
      d = datei_finden(einstellungen_.dateien, pfad);
    std::optional<std::string> inhalt;
    if (d) inhalt = entpackt(*d);
    const bool gefunden = inhalt.has_value();
    if (!gefunden) inhalt = "Nicht gefunden";
    const std::string typ = gefunden ? std::string(inhaltstyp(d->pfad)) : "text/plain";
    NSDictionary<NSString*, NSString*>* kopf = @{
      @"Content-Type" : als_text(typ),
      @"Content-Length" : [NSString stringWithFormat:@"%zu", inhalt->size()],
      @"Content-Security-Policy" : als_text(einstellungen_.csp),
      @"X-Content-Type-Options" : @"nosniff",
      @"Cache-Control" : @"no-store",
    };
    NSURL* antwort_url = url ? url : [NSURL URLWithString:als_text(URSPRUNG)];
    NSHTTPURLResponse* antwort = [[NSHTTPURLResponse alloc] initWithURL:antwort_url
                                                             statusCode:gefunden ? 200 : 404
                                                            HTTPVersion:@"HTTP/1.1"
                                                           headerFields:kopf];
    [auftrag didReceiveResponse:antwort];
    [auftrag didReceiveData:[NSData dataWithBytes:inhalt->data() length:inhalt->size()]];
    [auftrag didFinish];
  }

  void nachricht(WKScriptMessage* m) {
    // The bridge lives in the top frame only.
    if (!m.frameInfo.isMainFrame || ![m.body isKindOfClass:[NSString class]]) return;
    NSString* koerper = m.body;
    const char* text = koerper.UTF8String;
    if (!text) return;
    auto n = nachricht_lesen(text);
    if (!n) return;
    if (n->abonnieren) {
      // Events go to every listener the bridge holds; the shell only confirms.
      antworten(n->id, {true, "null"});
      return;
    }
    empfang_(n->id, n->name, n->args);
  }

  static bool eigene_adresse(NSURL* url) {
    const char* text = url.absoluteString.UTF8String;
    return text && std::string_view(text).starts_with(URSPRUNG);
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

  void ausfuehren(std::string skript) {
    im_hauptfaden([skript = std::move(skript)](CocoaHuelle& h) {
      if (!h.ansicht_ || h.beendet_) return;
      NSString* text = als_text(skript);
      if (text) [h.ansicht_ evaluateJavaScript:text completionHandler:nil];
    });
  }

  // The usual application and Edit menus, so that ⌘Q, ⌘H and copying work.
  static void menue_anlegen() {
    NSMenu* leiste = [[NSMenu alloc] init];
    NSMenuItem* app_eintrag = [[NSMenuItem alloc] init];
    [leiste addItem:app_eintrag];
    NSMenu* app_menue = [[NSMenu alloc] init];
    NSString* name = NSProcessInfo.processInfo.processName;
    [app_menue addItemWithTitle:[@"Hide " stringByAppendingString:name]
                         action:@selector(hide:)
                  keyEquivalent:@"h"];
    [app_menue addItem:[NSMenuItem separatorItem]];
    [app_menue addItemWithTitle:[@"Quit " stringByAppendingString:name]
                         action:@selector(terminate:)
                  keyEquivalent:@"q"];
    app_eintrag.submenu = app_menue;

    NSMenuItem* bearbeiten_eintrag = [[NSMenuItem alloc] init];
    [leiste addItem:bearbeiten_eintrag];
    NSMenu* bearbeiten = [[NSMenu alloc] initWithTitle:@"Edit"];
    [bearbeiten addItemWithTitle:@"Cut" action:@selector(cut:) keyEquivalent:@"x"];
    [bearbeiten addItemWithTitle:@"Copy" action:@selector(copy:) keyEquivalent:@"c"];
    [bearbeiten addItemWithTitle:@"Paste" action:@selector(paste:) keyEquivalent:@"v"];
    [bearbeiten addItemWithTitle:@"Select All" action:@selector(selectAll:) keyEquivalent:@"a"];
    bearbeiten_eintrag.submenu = bearbeiten;
    NSApp.mainMenu = leiste;
  }

  FensterEinstellungen einstellungen_;
  Empfang empfang_;
  std::shared_ptr<bool> lebt_;  // read and cleared on the main thread only
  VilmAnwendung* anwendung_ = nil;
  VilmSchema* schema_ = nil;
  VilmNachrichten* nachrichten_ = nil;
  VilmNavigation* navigation_ = nil;
  NSWindow* fenster_ = nil;
  WKWebView* ansicht_ = nil;
  bool laeuft_ = false;
  bool beendet_ = false;
  int code_ = 0;
};

std::unique_ptr<Huelle> huelle_erzeugen() {
  return std::make_unique<CocoaHuelle>();
}

}  // namespace vilm

@implementation VilmSchema
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  if (self.huelle) {
    self.huelle->datei_liefern(urlSchemeTask);
  } else {
    [urlSchemeTask didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                                        code:NSURLErrorCancelled
                                                    userInfo:nil]];
  }
}
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  // Every task is answered in full inside start; there is nothing left to stop.
}
@end

@implementation VilmNachrichten
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  if (self.huelle) self.huelle->nachricht(message);
}
@end

@implementation VilmNavigation
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  // The window shows the program's own page and nothing else.
  const bool eigen = navigationAction.targetFrame != nil &&
                     vilm::CocoaHuelle::eigene_adresse(navigationAction.request.URL);
  decisionHandler(eigen ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  if ([error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled) return;
  if (self.huelle) self.huelle->fehlgeschlagen("Seite lädt nicht", error);
}
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  if (self.huelle) self.huelle->fehlgeschlagen("Seitenprozess beendet", nil);
}
@end

@implementation VilmAnwendung
- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  [NSApp activateIgnoringOtherApps:YES];
}
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  return YES;
}
- (void)applicationWillTerminate:(NSNotification*)notification {
  // ⌘Q, logout, or the last window gone: AppKit calls exit() next. A run in progress is ended
  // and cleaned up as on the other systems, and its threads must not meet the static
  // destructors.
  vilm::sofort_beenden(0);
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
