// Directory scan and registration of total tables from their index files.
//
// Index files and directory entries come from outside: a table is registered only
// when its index agrees with the geometry of its material and with the size of its
// data file, so that no later probe can read past the offset table or the file.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ZelphTotalBase.h"

namespace {

uint32 load32(const uint8 *p) {
  uint32 v;
  memcpy(&v, p, 4);
  return v;
}

// Reads the index file into the record; false (after its line) when it is unusable.
bool read_index(ZelphTotalBase *tb, const char *path) {
  uint64 size;
  FILE *F = apri_tabella(path, &size);
  if (!F) {
    printf("FOPEN failed %s\n", path);
    return false;
  }
  static const uint8 MAGIC[4] = {0xCA, 0x7F, 0x0B, 0xAA};
  uint8 head[16];
  const size_t got = fread(head, 1, sizeof head, F);
  bool ok = got >= 4 && memcmp(head, MAGIC, 4) == 0 && got == sizeof head;
  if (ok) {
    const uint32 word = load32(head + 4);
    tb->BLOCCO_pro = word & 0x0FFFFFFF;
    tb->BWT = word >> 28;
    const uint32 count = load32(head + 12);
    // Stored units the table needs: blocks of 65536 positions, or superblocks of 16.
    uint64 units = (tb->pro + TB_PAGE - 1) / TB_PAGE;
    if (tb->BLOCCO_pro == TB_SUPERBLOCK) units = (units + 15) / 16;
    ok = (tb->BLOCCO_pro == TB_PAGE || tb->BLOCCO_pro == TB_SUPERBLOCK) && count >= 2 && count - 1 >= units &&
         size >= 16 + 4 * (uint64)count;
    // Only the offsets of the table's own units are read: entries past them are never
    // used, and a count that claims more cannot make the table hold more memory.
    const uint32 keep = (uint32)units + 1;
    if (ok) tb->indici = (uint32 *)malloc(4 * (size_t)keep);
    ok = ok && tb->indici && fread(tb->indici, 4, keep, F) == keep;
    if (ok) tb->indici_num = keep;
  }
  fclose(F);
  if (!ok) printf("DATA failed %s\n", path);
  return ok;
}

// The wrap points of the offsets, where the running offset passed a further 4 GiB.
bool find_wraps(ZelphTotalBase *tb) {
  int w = 0;
  for (uint32 j = 1; j < tb->indici_num; j++)
    if (tb->indici[j] < tb->indici[j - 1]) {
      if (w == 8) return false;
      tb->supp_indice[w++] = j;
    }
  return true;
}

}  // namespace

uint64 offset_vero(const ZelphTotalBase *tb, uint32 entry) {
  uint64 o = tb->indici[entry];
  for (uint32 w : tb->supp_indice)
    if (w <= entry) o += 1ULL << 32;
  return o;
}

int STAT(const char *file) {
  struct stat st;
  return stat(file, &st);
}

int ZelphTotal_registro(const char *name, const char *directory) {
  char nm[64];
  if (strlen(name) >= sizeof nm) {
    printf("NAME failed %s\n", name);
    return 0;
  }
  strcpy(nm, name);
  if (nm[0] == 'K' || nm[0] == 'k') un_windows(nm);
  for (int i = 0; i < 4 && nm[i]; i++)
    if (nm[i] == '0') nm[i] = 0;
  if (nm[0] == '.' || ZelphTotal_scop(nm) != -1) return 0;

  // With the registry full this is the end of the array, which the registration
  // refuses (with its line) before it uses.
  ZelphTotalBase *tb = TABLE_TOTAL_BASES + NUM_TOTAL_BASES;
  if (!ZelphTotal_add(tb, nm, directory)) return 0;

  char path[TB_PATH_SIZE];
  snprintf(path, sizeof path, "%siCOMP.%s", tb->DIR_NOME, tb->string);
  if (!read_index(tb, path)) {
    ZelphTotal_annulla(tb);
    return 0;
  }
  if (!find_wraps(tb)) {
    printf("DATA failed %s\n", path);
    ZelphTotal_annulla(tb);
    return 0;
  }
  snprintf(path, sizeof path, "%sCOMP.%s", tb->DIR_NOME, tb->string);
  tb->Fdata = nullptr;
  // The data file is read only by the probes, but one that cannot be read is found
  // here, and the table refused, so that it is named with its reason and registers
  // once it can be read.  Anything but a regular file counts as no data file.
  uint64 size = 0;
  const bool there = STAT(path) != -1;
  FILE *D = there ? apri_tabella(path, &size) : nullptr;
  if (!D) {
    const int err = there ? errno : 0;
    if (err == 0)
      printf("STAT failed %s\n", path);
    else
      printf("Cannot read %s: %s\n", path, strerror(err));
    ZelphTotal_annulla(tb);
    return 0;
  }
  fclose(D);
  // Every unit the table uses must lie inside the data file; true offsets only grow,
  // so the end of the last unit decides.
  uint64 units = (tb->pro + TB_PAGE - 1) / TB_PAGE;
  if (tb->BLOCCO_pro == TB_SUPERBLOCK) units = (units + 15) / 16;
  if (offset_vero(tb, (uint32)units) > size) {
    printf("DATA failed %s\n", path);
    ZelphTotal_annulla(tb);
    return 0;
  }
  TOT_INDICI += tb->indici_num;
  return 1;
}

void scansione(const char *directory, const char *prefix, void (*take)(const char *name, const char *directory)) {
  SEND("info string Reading directory %s\n", directory);
  // A directory whose paths would not fit a table's record is not opened at all.
  if (!DirectoryFits(directory)) {
    SEND("info string Directory %s too long for a table's record: at most %d characters\n", directory, TB_DIR_MAX);
    return;
  }
  DIR *D = opendir(directory);
  if (!D) {
    SEND("info string Directory %s not found\n", directory);
    return;
  }
  char lower[16];
  const size_t n = strlen(prefix) < sizeof lower ? strlen(prefix) : sizeof lower - 1;
  for (size_t i = 0; i < n; i++) lower[i] = (char)tolower((unsigned char)prefix[i]);
  lower[n] = 0;
  while (const struct dirent *e = readdir(D))
    if (!strncmp(e->d_name, prefix, n) || !strncmp(e->d_name, lower, n)) take(e->d_name + n, directory);
  closedir(D);
}

void GetTotalBase(const char *directory) {
  scansione(directory, "iCOMP.", [](const char *name, const char *dir) { ZelphTotal_registro(name, dir); });
}
