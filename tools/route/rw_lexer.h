// The lexing of an RW route: its lines turned into the expressions that the
// CSV reader reads, so that both formats go through one command table. RW
// holds the commands of CSV in sections of Key = Value lines and, under
// [Railway], track positions followed by @-commands; its arguments are
// separated by commas and a semicolon begins a comment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cabatc::route {

enum class RouteSyntax { Csv, Rw };

// The syntax that a route file's name gives: ".rw", in any case, is RW.
RouteSyntax SyntaxOf(std::string_view path);

// One expression of an RW line in the CSV reader's terms.
struct RwPiece {
    std::string text;          // a track position, "Namespace.Command Arguments" or a directive
    std::string warning = {};  // set: no expression, only this warning about the line
    std::string error = {};    // set: the line is refused with this
};

// Reads an RW text line by line; the section in force carries from one line
// to the next, and into and out of an included file.
class RwLexer {
public:
    std::vector<RwPiece> Line(std::string_view line);

    // How the lines of a section read.
    enum class Form {
        RouteComment,  // the text before the first section
        KeyValue,      // Key = Value: the command Prefix + Key
        Indexed,       // Index = Value: the command Prefix(Index)
        Railway,       // a track position and @-commands, each Prefix + Name
        Unknown,       // read past, with a warning at its heading
    };

private:
    void Heading(std::string_view name, std::vector<RwPiece>& pieces);
    void Assignment(std::string_view text, std::vector<RwPiece>& pieces) const;

    Form form_ = Form::RouteComment;
    std::string_view prefix_;
    std::string section_;  // as written, for messages
    bool commentSeen_ = false;
};

// RW's arguments as CSV's: commas become semicolons, which RW keeps for
// comments.
std::string CsvArguments(std::string_view text);

}  // namespace cabatc::route
