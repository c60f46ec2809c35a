/*
 * Turns moves into text and text back into moves. move_texts builds four spellings of a move
 * (coordinate, SAN and two looser forms) and appends a check mark using gives_check, which works
 * out checks without making the move. parse_move normalises the user's text and compares it
 * against those forms for every generated move. move_to_text and export_san write the output
 * forms. notation_style is read on every call and decides how move_to_text writes castling and
 * promotions, and so also form 1.
 */
#include "notation.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "attacks.h"
#include "history.h"
#include "makemove.h"
#include "movegen.h"

NotationStyle notation_style;

// The queen is the fallback, so a move carrying none of the other three promotion bits reads as
// =Q.
static const char* promo_suffix(Move m) {
    if (m & PROMO_N) return "=N";
    if (m & PROMO_B) return "=B";
    if (m & PROMO_R) return "=R";
    return "=Q";
}

// A flagged move counts as castling only when the piece on its from-square is a king; flagged pawn
// moves are promotions.
static bool is_castling(const Position& p, Move m) {
    return (m & FLAG_MASK) && piece_type(p.board[move_from(m)]) == KING;
}

// castle_rook holds four entries, ordered white king-side, white queen-side, black king-side and
// black queen-side, so black queen-side is index 3; a missing right holds NO_SQ.
static int castling_rook(const Position& p, int side, Move m) {
    return p.castle_rook[side * 2 + ((m & FLAG_QS) ? 1 : 0)];
}

void move_to_text(const Position& p, int side, Move m, char* out) {
    if (!m) {
        strcpy(out, "null");
        return;
    }
    int from = move_from(m), to = move_to(m);
    // A flagged move that starts on the first or last rank is castling, since pawns never start
    // there. In Chess960 it is written as king takes own rook (e1h1), otherwise by the king's
    // destination (e1g1).
    if ((m & FLAG_MASK) && (rank_of(from) == 0 || rank_of(from) == 7)) {
        if (notation_style.chess960) {
            int rook = castling_rook(p, side, m);
            if (rook != NO_SQ) to = rook;
        }
        sprintf(out, "%s%s", square_names[from], square_names[to]);
        return;
    }
    sprintf(out, "%s%s", square_names[from], square_names[to]);
    if (m & FLAG_MASK) {
        const char* s = promo_suffix(m);
        if (notation_style.protocol) {
            // s[1] is the promoted piece's letter; shifting it to lower case gives e7e8q, with the
            // letter written over the terminating zero at out[4].
            out[4] = char(s[1] - 'A' + 'a');
            out[5] = 0;
        } else {
            strcat(out, s);
        }
    }
}

namespace {

// Castling, promotions and en passant move or remove a second piece: every
// way the mover's pieces reach the king is looked at on the board as it
// stands after the move, as in least_attacker.
int special_gives_check(const Position& p, int side, Move m, int type, int enemy_king) {
    const int from = move_from(m), to = move_to(m);
    const Bitboard* bb = p.bb;
    const int o = side * 8;
    // keep drops the from-square, so the moved piece's old square neither blocks a line nor
    // attacks; pieces is indexed by piece type and index 0 is unused.
    const Bitboard keep = ~bit(from);
    Bitboard pieces[7] = {0, bb[o + PAWN] & keep, bb[o + KNIGHT] & keep, bb[o + BISHOP] & keep,
                          bb[o + ROOK] & keep, bb[o + QUEEN] & keep, bb[o + KING] & keep};
    Bitboard occ = (bb[0] | bb[8]) & keep;
    if (type == KING) {
        // The rook is what gives check after castling.
        int rook = castling_rook(p, side, m);
        if (rook == NO_SQ) return 0;
        // The rook lands beside the king on the centre side: a king on g1 puts it on f1 (to - 1),
        // a king on c1 puts it on d1 (to + 1).
        int rook_to = (m & FLAG_KS) ? to - 1 : to + 1;
        // The rook is lifted before the king and rook are placed, so a Chess960 castle whose king
        // lands on the rook's old square leaves that square occupied.
        occ &= ~bit(rook);
        pieces[ROOK] &= ~bit(rook);
        occ |= bit(to) | bit(rook_to);
        pieces[KING] |= bit(to);
        pieces[ROOK] |= bit(rook_to);
    } else {
        // A promotion puts the new piece, not a pawn, on to. A victim captured on to needs no
        // removal, because only the mover's pieces are tested.
        if (m & FLAG_MASK) type = promo_type(m);
        else occ &= ~bit(to + (side == WHITE ? -8 : 8));  // the pawn taken en passant
        occ |= bit(to);
        pieces[type] |= bit(to);
    }
    const int k = enemy_king;
    // Each term looks outward from the king's square. pawn_attacks of the other colour at k gives
    // the squares from which one of side's pawns hits k, and the sliders are traced through the
    // post-move occupancy.
    Bitboard hits = (pawn_attacks[side ^ 1][k] & pieces[PAWN]) | (knight_attacks[k] & pieces[KNIGHT]) |
                    (king_attacks[k] & pieces[KING]) |
                    (bishop_attacks(k, occ) & (pieces[BISHOP] | pieces[QUEEN])) |
                    (rook_attacks(k, occ) & (pieces[ROOK] | pieces[QUEEN]));
    return (hits & occ) != 0;
}

}  // namespace

int gives_check(const Position& p, int side, const MoveEntry& e) {
    Move m = e.move;
    int from = move_from(m), to = move_to(m);
    // Null moves and moves whose two ends are the same square never give check, and neither does
    // any move when the enemy king is missing.
    if (from == to || !m) return 0;
    const int k = p.king_sq[side ^ 1];
    if (k == NO_SQ) return 0;
    const int type = piece_type(p.board[from]);
    // Castling, promotions and en passant (recognised by to being the ep square, since it carries
    // no flag) change more than one square, so they take the full recount.
    if ((m & FLAG_MASK) || (type == PAWN && to == p.ep_square)) return special_gives_check(p, side, m, type, k);

    // Any other move can check only with the piece moved, from its new
    // square, or with a slider behind the square it leaves.
    const Bitboard* bb = p.bb;
    const int o = side * 8;
    // This is the occupancy after the move: from is emptied and to is filled. A captured enemy
    // piece on to simply stays filled.
    const Bitboard occ = ((bb[0] | bb[8]) & ~bit(from)) | bit(to);
    const Bitboard king = bit(k);
    switch (type) {
        case PAWN:
            if (pawn_attacks[side ^ 1][k] & bit(to)) return 1;
            break;
        case KNIGHT:
            if (knight_attacks[to] & king) return 1;
            break;
        case BISHOP:
            // A slider checks when k lies on one of its lines from to and nothing stands strictly
            // between the two; a rook moving to a8 checks a king on h8 only if b8 to g8 are empty.
            if ((bishop_mask[to] & king) && !(between[to][k] & occ)) return 1;
            break;
        case ROOK:
            if ((rook_mask[to] & king) && !(between[to][k] & occ)) return 1;
            break;
        case QUEEN:
            if (((bishop_mask[to] | rook_mask[to]) & king) && !(between[to][k] & occ)) return 1;
            break;
        default:
            break;
    }
    const Bitboard moved = bit(from);
    // Discovered check is possible only when from lies on a line through k. ~moved keeps the moved
    // piece, which bb still records at from, from counting as the uncovered slider.
    if ((bishop_mask[k] & moved) && (bishop_attacks(k, occ) & (bb[o + BISHOP] | bb[o + QUEEN]) & ~moved)) return 1;
    if ((rook_mask[k] & moved) && (rook_attacks(k, occ) & (bb[o + ROOK] | bb[o + QUEEN]) & ~moved)) return 1;
    return 0;
}

void export_san(const Position& p, Move m, char* out) {
    char f1[16], f2[16], f3[16], f4[16];
    move_texts(p, m, f1, f2, f3, f4);
    size_t n = strlen(f2);
    const bool check = n > 0 && f2[n - 1] == '+';
    if (check) f2[--n] = 0;
    // The check mark is stripped first so that the castling spelling can replace the whole
    // lower-case form.
    if (is_castling(p, m)) strcpy(f2, (m & FLAG_KS) ? "O-O" : "O-O-O");
    strcpy(out, f2);
    if (!check) return;
    // Mate or check: the move is made on a copy with a history of its own
    // (SAN is written for files and people, never inside a search).
    GameHistory scratch;
    Position q = p;
    q.thread = nullptr;
    // scratch is a fresh local, so its depth and ply are set here because make_move on q records
    // into q.history rather than into p's history.
    scratch.depth = 0;
    scratch.ply = 0;
    q.history = &scratch;
    make_move(q, m);
    // no_legal_move is asked with the opponent to move, which tells mate from check.
    strcat(out, no_legal_move(q) ? "#" : "+");
}

void move_texts(const Position& p, Move m, char* f1, char* f2, char* f3, char* f4) {
    int side = p.side;
    int from = move_from(m), to = move_to(m);
    int piece = p.board[from], type = piece_type(piece);
    int captured = p.board[to];
    move_to_text(p, side, m, f1);
    // Forms 2 to 4 start empty; the check-mark loop and parse_move both skip empty forms.
    f2[0] = f3[0] = f4[0] = 0;
    if (!m) return;
    if (type == PAWN) {
        const char* suffix = (m & FLAG_MASK) ? promo_suffix(m) : "";
        if (m & FLAG_MASK) {
            // The protocol letter at out[4] (or the =X already there) is cut so that form 1 always
            // reads e7e8=Q, the spelling parse_move normalises to.
            f1[4] = 0;
            strcat(f1, suffix);
        }
        // An en-passant capture lands on an empty square, so the ep square marks it as a capture;
        // e5 taking on d6 gives exd6 and ed.
        if (captured || to == p.ep_square) {
            sprintf(f2, "%cx%s%s", 'a' + file_of(from), square_names[to], suffix);
            sprintf(f3, "%c%c%s", 'a' + file_of(from), 'a' + file_of(to), suffix);
        } else {
            sprintf(f2, "%s%s", square_names[to], suffix);
        }
    } else if (is_castling(p, m)) {
        bool king_side = m & FLAG_KS;
        int rook = castling_rook(p, side, m);
        strcpy(f2, king_side ? "o-o" : "o-o-o");
        strcpy(f3, king_side ? "O-O" : "O-O-O");
        // Forms 1 and 4 together always hold both castling spellings. Outside Chess960, form 1 is
        // e1g1 and form 4 is king takes rook (e1h1); in Chess960 the two swap.
        int other = notation_style.chess960 ? to : (rook == NO_SQ ? to : rook);
        sprintf(f4, "%s%s", square_names[from], square_names[other]);
    } else {
        char letter = piece_letters[type];
        sprintf(f2, "%c", letter);
        // Forms 3 and 4 always name the origin file or rank, so an over-disambiguated Nbd2 or N1d2
        // still parses.
        sprintf(f3, "%c%c", letter, 'a' + file_of(from));
        sprintf(f4, "%c%c", letter, '1' + rank_of(from));
        if (type != KING) {
            // Disambiguate against every other piece of the kind that can
            // legally reach the destination: file first, then rank, then both.
            Bitboard occ = p.bb[0] | p.bb[8] | bit(to);
            Bitboard reach = 0;
            if (type == KNIGHT) reach = knight_attacks[to];
            if (type == BISHOP || type == QUEEN) reach |= bishop_attacks(to, occ);
            if (type == ROOK || type == QUEEN) reach |= rook_attacks(to, occ);
            Bitboard others = reach & p.bb[piece] & ~bit(from);
            bool any = false, same_file = false, same_rank = false;
            while (others) {
                int o = pop_lsb(others);
                if (!is_legal(p, side, make_move_value(o, to))) continue;
                any = true;
                same_file |= file_of(o) == file_of(from);
                same_rank |= rank_of(o) == rank_of(from);
            }
            // With rooks on a1 and f1 both reaching d1, the files differ, giving Rad1. With rooks
            // on a1 and a5 going to a3, the file is shared but not the rank, giving R1a3.
            if (any) {
                if (!same_file) strcpy(f2, f3);
                else if (!same_rank) strcpy(f2, f4);
                else sprintf(f2, "%c%s", letter, square_names[from]);
            }
        }
        if (captured) {
            strcat(f2, "x");
            strcat(f3, "x");
            strcat(f4, "x");
        }
        strcat(f2, square_names[to]);
        strcat(f3, square_names[to]);
        strcat(f4, square_names[to]);
    }
    // Of this entry, gives_check reads only the move.
    MoveEntry e = {m, 0, uint8_t(piece), uint8_t(captured)};
    if (gives_check(p, side, e)) {
        for (char* f : {f1, f2, f3, f4})
            if (f[0]) strcat(f, "+");
    }
}

// Cuts the check, mate and comment marks a move may carry (Ra8#, e4!?).
static void cut_at_plus(char* s) {
    if (char* c = strpbrk(s, "+#!?")) *c = 0;
}

int parse_move(const Position& p, char* text, Move& out) {
    cut_at_plus(text);
    size_t n = strlen(text);
    if (n == 0 || n > 12) return 0;
    char last = text[n - 1];
    char up = (last >= 'a' && last <= 'z') ? char(last - 32) : last;
    // A trailing piece letter in either case is taken as a promotion and rewritten as =X in
    // capitals: e8q becomes e8=Q and e7e8q becomes e7e8=Q, matching forms 2 and 1. Without an '='
    // the text grows by one character.
    if (up == 'B' || up == 'N' || up == 'Q' || up == 'R') {
        if (n >= 2 && text[n - 2] == '=') {
            text[n - 1] = up;
        } else {
            text[n - 1] = '=';
            text[n] = up;
            text[n + 1] = 0;
        }
    }
    // Folding 0 and O to o lets O-O, 0-0 and o-o all meet form 2's lower-case spelling.
    for (char* c = text; *c; c++)
        if (*c == '0' || *c == 'O') *c = 'o';

    MoveEntry list[MAX_MOVES];
    // Legality is tested only after a text match, so is_legal runs on few of the listed moves.
    gen_all(p, list);
    int found = 0, found_first = 0;
    Move match = 0, match_first = 0;
    char f[4][16];
    for (MoveEntry* e = list; e->move != MOVE_END; e++) {
        move_texts(p, e->move, f[0], f[1], f[2], f[3]);
        bool hit = false, hit_first = false;
        for (auto& form : f) {
            cut_at_plus(form);
            // A match on form 1 is also counted separately. With a Chess960 king on f1 and a rook
            // on h1, "f1g1" is both the king step's form 1 and the castle's form 4, and the step
            // wins through its form 1 match.
            if (form[0] && strcmp(form, text) == 0) hit = true, hit_first |= &form == &f[0];
        }
        if (hit && is_legal(p, p.side, e->move)) {
            found++;
            match = e->move;
            if (hit_first) found_first++, match_first = e->move;
        }
    }
    // A Chess960 king move to the c- or g-file can be spelt like a castling
    // move; the move whose own coordinate text it is wins.
    if (found > 1 && found_first == 1) {
        out = match_first;
        return 1;
    }
    if (found > 1) {
        printf("ambiguous move\n");
        return 0;
    }
    if (found == 1) out = match;
    // Only zero or one match reaches this point, so the result is 1 exactly when out was set.
    return found;
}

// Finds the legal move of p that a coordinate text names (e2e4, e7e8q,
// castling as e1g1 or as king takes own rook, e1h1); 0 when it names none.
Move legal_move_from_text(const Position& p, const char* w) {
    size_t len = strlen(w);
    if (len != 4 && len != 5) return 0;
    if (w[0] < 'a' || w[0] > 'h' || w[1] < '1' || w[1] > '8') return 0;
    if (w[2] < 'a' || w[2] > 'h' || w[3] < '1' || w[3] > '8') return 0;
    int from = square_of(w[0] - 'a', w[1] - '1'), to = square_of(w[2] - 'a', w[3] - '1');
    int us = p.side, back = us == WHITE ? 0 : 7;

    Move castle = 0;
    // A king move along its own back rank is read as castling when it covers more than one file
    // (e1g1) or lands on an own rook (e1h1, or b1a1 in Chess960, which is queen-side because to is
    // below from).
    if (p.board[from] == make_piece(us, KING) && rank_of(from) == back && rank_of(to) == back) {
        int distance = abs(file_of(to) - file_of(from));
        if (distance > 1 || p.board[to] == make_piece(us, ROOK)) castle = to > from ? FLAG_KS : FLAG_QS;
    }
    Move promo = 0;
    if (len == 5) {
        switch (w[4]) {
            case 'q': promo = PROMO_Q; break;
            case 'n': promo = PROMO_N; break;
            case 'b': promo = PROMO_B; break;
            case 'r': promo = PROMO_R; break;
            default: return 0;
        }
        // A castling text that carries a promotion letter names no move.
        if (castle) return 0;
    }

    MoveEntry list[MAX_MOVES];
    gen_all(p, list);
    for (MoveEntry* e = list; e->move != MOVE_END; e++) {
        Move m = e->move;
        if (move_from(m) != from || !is_legal(p, us, m)) continue;
        bool is_castle = (m & FLAG_MASK) && piece_type(p.board[from]) == KING;
        if (castle) {
            if (!is_castle || (m & (FLAG_KS | FLAG_QS)) != castle) continue;
            int right = us * 2 + (castle == FLAG_QS ? 1 : 0);
            // Either the king's destination or the right's rook square picks the castle, so e1g1
            // and e1h1 both select white king-side.
            if (to == move_to(m) || to == p.castle_rook[right]) return m;
            continue;
        }
        // Castling moves are skipped here, so in Chess960 a one-file king step that shares its
        // destination with a castle returns the step.
        if (is_castle || move_to(m) != to) continue;
        // Without a letter, promo is 0, so an unflagged move (en passant included) matches; with a
        // letter, the move's flag bits must equal that promotion code.
        Move flags = m & FLAG_MASK;
        // A promotion without its letter is taken as a queen promotion.
        if (flags == promo || (len == 4 && flags == PROMO_Q)) return m;
    }
    return 0;
}
