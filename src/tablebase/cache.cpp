// The page cache of decoded blocks: four independently hashed ways of 64 KB pages,
// keyed by table number and block, with the data files opened on demand.
#include <cstdlib>
#include <cstring>

#include "ZelphTotalBase.h"

uint64 TB_CACHE_COUNT;
uint32 espul_conto;
int fc;
uint64 TB_PAGINE_ROTTE;
int TB_PAGINA_ROTTA_NUM = -1;

namespace {

uint8 **TotalBaseCache[4];
uint64 *CACHE_INFO[4];
uint8 *BLOCCO;

// An empty slot: low half all ones, which no page key has (a block number never
// reaches 2^32 - 1).
constexpr uint64 EMPTY_KEY = 0x00000000FFFFFFFFULL;
constexpr uint32 HASH_Z[4] = {321, 557, 409, 187};
constexpr uint32 HASH_N[4] = {123, 179, 671, 773};
// Largest cache in MB: the slot arrays must fit the address space.
constexpr uint64 MAX_CACHE_MB = sizeof(void *) == 8 ? (1ULL << 20) : (1ULL << 11);

uint32 slot(int way, uint64 key) {
  const uint32 z = (uint32)key, n = (uint32)(key >> 32);
  return (z * HASH_Z[way] + n * HASH_N[way]) & (uint32)(TB_CACHE_COUNT - 1);
}

void release_cache() {
  for (int w = 0; w < 4; w++) {
    if (TotalBaseCache[w])
      for (uint64 i = 0; i < TB_CACHE_COUNT; i++) free(TotalBaseCache[w][i]);
    free(TotalBaseCache[w]);
    free(CACHE_INFO[w]);
    TotalBaseCache[w] = nullptr;
    CACHE_INFO[w] = nullptr;
  }
  TB_CACHE_COUNT = 0;
}

// Opens the data file of a table, closing every open data file first once 63 are
// open.  A file that cannot be opened, or is no regular file, is not tried again.
bool open_data(ZelphTotalBase *tb) {
  if (tb->Fdata) return true;
  if (tb->Fdata_rotto) return false;
  if (fc >= 63) {
    for (ZelphTotalBase &t : TABLE_TOTAL_BASES)
      if (t.Fdata) {
        fclose(t.Fdata);
        t.Fdata = nullptr;
      }
    fc = 0;
  }
  char path[TB_PATH_SIZE];
  snprintf(path, sizeof path, "%sCOMP.%s", tb->DIR_NOME, tb->string);
  tb->Fdata = apri_tabella(path);
  if (!tb->Fdata) {
    tb->Fdata_rotto = 1;
    return false;
  }
  fc++;
  return true;
}

// Reads the stored block of position `pos` and decodes it into `page`.
bool load_page(ZelphTotalBase *tb, uint64 pos, uint8 *page) {
  return BLOCCO && open_data(tb) && blocco_leggi(tb, tb->Fdata, pos, BLOCCO, page);
}

}  // namespace

bool blocco_leggi(const ZelphTotalBase *tb, FILE *F, uint64 pos, uint8 *unit, uint8 *page) {
  const uint64 block = pos >> 16;
  const bool super = tb->BLOCCO_pro == TB_SUPERBLOCK;
  const uint64 entry = super ? pos >> 20 : block;
  if (!tb->indici || entry + 1 >= tb->indici_num) return false;
  const uint64 start = offset_vero(tb, (uint32)entry);
  const uint32 len = tb->indici[entry + 1] - tb->indici[entry];
  if (len > TB_BLOCCO_SIZE) return false;
  if (fseeko(F, (off_t)start, SEEK_SET) != 0 || fread(unit, 1, len, F) != len) return false;
  const uint8 *in = unit;
  uint32 in_len = len;
  if (super) {
    // The superblock's directory: offset and length of each of its 16 blocks.
    if (len < 128) return false;
    uint32 pair[2];
    memcpy(pair, unit + 8 * (block & 15), 8);
    if (pair[0] < 128 || pair[1] == 0 || pair[0] > len || pair[1] > len - pair[0]) return false;
    in = unit + pair[0];
    in_len = pair[1];
  }
  const uint64 first = block << 16;
  const uint64 want = tb->pro - first < TB_PAGE ? tb->pro - first : TB_PAGE;
  return first < tb->pro && blocco_decompressa(page, TB_PAGE, in, in_len, tb->TYPE) == (int)want;
}

void InitInitTotalBaseCache(uint64 mb) {
  // Room behind the buffer is zeroed, for readers that look a few bytes ahead.
  if (!BLOCCO) BLOCCO = (uint8 *)calloc(TB_BLOCCO_SIZE + 8, 1);
  SetTotalBaseCache(mb > 0x7FFFFFFF ? 0x7FFFFFFF : (sint64)mb);
}

void SetTotalBaseCache(sint64 mb) {
  uint64 P = 1;
  while ((sint64)(2 * P) <= mb && 2 * P <= MAX_CACHE_MB) P *= 2;
  // The new arrays come first: a size that cannot be had leaves a smaller cache, or
  // the one there was.
  for (;; P /= 2) {
    const uint64 count = 4 * P;
    uint8 **pages[4];
    uint64 *info[4];
    bool ok = true;
    for (int w = 0; w < 4; w++) {
      pages[w] = (uint8 **)calloc((size_t)count, sizeof(uint8 *));
      info[w] = (uint64 *)malloc((size_t)count * sizeof(uint64));
      ok = ok && pages[w] && info[w];
    }
    if (ok) {
      release_cache();
      for (int w = 0; w < 4; w++) {
        TotalBaseCache[w] = pages[w];
        CACHE_INFO[w] = info[w];
        for (uint64 i = 0; i < count; i++) CACHE_INFO[w][i] = EMPTY_KEY;
      }
      TB_CACHE_COUNT = count;
      break;
    }
    for (int w = 0; w < 4; w++) {
      free(pages[w]);
      free(info[w]);
    }
    if (P == 1) break;
  }
  printf("TotalBaseCache is %lldmb + (1mb)\n", (long long)(TB_CACHE_COUNT / 4));
}

const uint8 *scopPILA(ZelphTotalBase *tb, uint64 pos) {
  if (!TB_CACHE_COUNT) return nullptr;
  const uint64 key = (pos >> 16) | ((uint64)(uint32)tb->num << 32);
  uint32 s[4];
  for (int w = 0; w < 4; w++) {
    s[w] = slot(w, key);
    if (CACHE_INFO[w][s[w]] == key) return TotalBaseCache[w][s[w]];
  }
  const uint32 c = ++espul_conto;
  uint32 sum = 0;
  for (int i = 0; i < 16; i++) sum += c >> i;
  const int w = (int)(sum & 3);
  uint8 *&page = TotalBaseCache[w][s[w]];
  // The slot holds nothing valid until the new block has been decoded into it.
  CACHE_INFO[w][s[w]] = EMPTY_KEY;
  if (!page) page = (uint8 *)malloc(TB_PAGE);
  if (!page || !load_page(tb, pos, page)) {
    TB_PAGINE_ROTTE++;
    TB_PAGINA_ROTTA_NUM = tb->num;
    return nullptr;
  }
  CACHE_INFO[w][s[w]] = key;
  return page;
}

int tot_valu(ZelphTotalBase *tb, uint64 pos) {
  if (pos >= tb->pro) return 0;
  const uint8 *page = scopPILA(tb, pos);
  return page ? page[pos & 0xFFFF] : 0;
}

void re_fetta(ZelphTotalBase *tb, uint64 slice) {
  // From the start of the block that holds the slice's first position, so that the
  // block of its last positions is fetched too.
  const uint64 end = (slice + 1) * tb->PawnMult;
  for (uint64 pos = (slice * tb->PawnMult) & ~(uint64)(TB_PAGE - 1); pos < end; pos += TB_PAGE) scopPILA(tb, pos);
}
