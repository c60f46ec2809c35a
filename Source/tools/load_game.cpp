/*
 * Loads one game from a PGN file. It collects lines from the first tag line that contains tag up
 * to the next game's tags, parses them, and replays the moves on the game position. It starts from
 * the game's own start FEN when there is one, otherwise from the standard start, and stops at the
 * first move that fails to parse.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "../position/notation.h"
#include "../search/game.h"
#include "../system/output.h"
#include "pgn_tools.h"

void load_game(const char* file_name, const char* tag) {
    // The file name must contain ".pgn" and tag must be at least 3 characters long.
    if (!strstr(file_name, ".pgn") || strlen(tag) < 3) return;
    FILE* f = fopen(file_name, "r");
    if (!f) return;
    // The record lives as long as the process: its counter counts every
    // game loaded.
    static PgnGame record;
    PgnGame* game = &record;
    auto* text = static_cast<GameText*>(malloc(sizeof(GameText)));
    if (!text) {
        fclose(f);
        return;
    }
    clear_game_text(*text);
    char line[510];
    bool collecting = false, in_moves = false;
    while (fgets(line, sizeof line, f)) {
        const char* l = skip_bom(line);
        bool tag_line = l[0] == '[';
        if (!collecting) {
            if (!tag_line || !strstr(l, tag)) continue;
            collecting = true;
        } else if (tag_line && in_moves) {
            break;  // the next game's tags
        }
        // The first non-blank line that is not a tag marks the move text. After that, any tag line
        // belongs to the next game.
        if (!tag_line && l[strspn(l, " \t\r\n")]) in_moves = true;
        add_game_line(*text, l);
    }
    fclose(f);

    // Text of 20 characters or fewer is not parsed.
    if (text->length > 20) {
        parse_pgn_game(*game, text->text);
        // A start FEN of 11 characters or more is used; anything shorter falls back to start_fen.
        bool placed = strlen(game->start_fen) >= 11 ? set_game_position(game->start_fen) : set_game_position(start_fen);
        if (placed) {
            clear_game_record();
            for (int i = 0; i < game->move_count; i++) {
                char move[PGN_MOVE_CHARS + 8];
                snprintf(move, sizeof move, "%s", game->moves[i]);
                Move m;
                if (!parse_move(game_position(), move, m)) {
                    char fen[128];
                    get_fen(game_position(), fen, 0);
                    // Index i counts plies, so i / 2 + 1 is the move number; for example, i = 4
                    // gives move 3.
                    engine_printf("can't parse move %d. %s in game #%d  %s", i / 2 + 1, game->moves[i],
                                  game->game_counter, fen);
                    break;
                }
                play_game_move(m);
            }
        }
    }
    printf("read %d games\n\n", game->game_counter);
    free(text);
}
