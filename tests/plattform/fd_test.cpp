#include "plattform/fd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "hilfen.hpp"
#include "plattform/atomar.hpp"
#include "plattform/datei.hpp"
#include "plattform/digest.hpp"
#include "plattform/plattform.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;
using plattform::fehlernummer;
using plattform::SystemFehler;

// A failed close counts, and only once: the descriptor is gone either way.
TEST(Fd, AFailedCloseCounts) {
  const int frei = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(frei, 0);
  ASSERT_EQ(::close(frei), 0);
  plattform::Fd fd(frei);
  auto zu = fd.schliessen();
  ASSERT_FALSE(zu);
  EXPECT_EQ(zu.error(), (SystemFehler{{}, fehlernummer(EBADF)}));
  EXPECT_FALSE(fd);
  EXPECT_TRUE(fd.schliessen());
}

#if defined(__linux__)
// A call on a descriptor knows no file: its failure names none until the caller gives the one it
// knows, and a place named already stays.
TEST(SystemFehler, CallsOnADescriptorTakeThePlaceTheCallerKnows) {
  const fs::path voll = "/dev/full";
  auto fd = plattform::oeffnen(voll, O_WRONLY);
  ASSERT_TRUE(fd) << fd.error().beschreibung();
  auto geschrieben = plattform::alles_schreiben(fd->get(), "x");
  ASSERT_FALSE(geschrieben);
  EXPECT_EQ(geschrieben.error(), (SystemFehler{{}, fehlernummer(ENOSPC)}));
  EXPECT_EQ(geschrieben.map_error(plattform::bei(voll)).error(),
            (SystemFehler{voll, fehlernummer(ENOSPC)}));
  char c;
  auto gelesen = plattform::fd_lesen(fd->get(), &c, 1);  // open for writing only
  ASSERT_FALSE(gelesen);
  EXPECT_EQ(gelesen.error(), (SystemFehler{{}, fehlernummer(EBADF)}));

  const SystemFehler benannt{"/erst", fehlernummer(EIO)};
  EXPECT_EQ(plattform::bei("/dann")(benannt), benannt);

  auto fehlt = plattform::oeffnen("/nicht/da", O_RDONLY);
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error(), (SystemFehler{"/nicht/da", fehlernummer(ENOENT)}));
}

// A read that fails half-way (the kernel's EIO for an address nothing is mapped at) names the file
// that was read, as a failed open does; a copy from it leaves nothing behind.
TEST(SystemFehler, AFailedReadNamesTheFileThatWasRead) {
  const fs::path speicher = "/proc/self/mem";
  const SystemFehler erwartet{speicher, fehlernummer(EIO)};
  auto text = plattform::ganz_lesen(speicher, plattform::Verweis::folgen, 16);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), erwartet);
  auto summe = plattform::datei_digest(speicher, Algorithmus::Sha256);
  ASSERT_FALSE(summe);
  EXPECT_EQ(summe.error(), erwartet);

  test::Testordner t;
  auto kopie = plattform::atomar_kopieren(speicher, t / "kopie");
  ASSERT_FALSE(kopie);
  EXPECT_EQ(kopie.error(), erwartet);
  EXPECT_TRUE(test::namen_in(t.pfad()).empty());
}
#endif

// The folder lock names its folder: when another process holds it, and when the file system
// has no lock to give.
TEST(OrdnerSperre, SaysWhichFolderItCouldNotLock) {
  test::Testordner t;
  {
    test::FremdeSperre fremd(t.pfad());
    ASSERT_TRUE(fremd.haelt());
    auto belegt = plattform::OrdnerSperre::nehmen(t.pfad());
    ASSERT_FALSE(belegt);
    EXPECT_EQ(belegt.error(),
              (SystemFehler{t.pfad(), std::make_error_code(std::errc::operation_would_block)}));
  }
  plattform::sperr_aufruf_setzen([](int, int) {
    errno = ENOLCK;
    return -1;
  });
  auto ohne = plattform::OrdnerSperre::nehmen(t.pfad());
  plattform::sperr_aufruf_setzen(nullptr);
  ASSERT_TRUE(ohne);
  EXPECT_FALSE(ohne->haelt());
  ASSERT_TRUE(ohne->ohne_sperre());
  EXPECT_EQ(*ohne->ohne_sperre(), (SystemFehler{t.pfad(), fehlernummer(ENOLCK)}));

  auto frei = plattform::OrdnerSperre::nehmen(t.pfad());
  ASSERT_TRUE(frei);
  EXPECT_TRUE(frei->haelt());
  EXPECT_FALSE(frei->ohne_sperre());
}

}  // namespace
}  // namespace vilm
