# bash completion for bramble and setdir: the command words, then the data-file, format and
# directory names that each command takes at each position.

_bramble_words="STATUS PURGE SELECT CONVERT CHGLEN INSERT REMOVE MENUSPC LISTFMT CONVFMT MERGE
LISTOS SHOWOS PURGOS PROCESS DELETE EXPORT"

# Adds the data files (*.DE in any letter case) that begin with `$1`, and the directories;
# with `$2` set to "bare", the files without their extension, as PROCESS and DELETE take them.
_bramble_add_data_files() {
  local cur=$1 bare=${2:-} name
  while IFS= read -r name; do
    [ -n "$name" ] && COMPREPLY+=("$name")
  done < <(shopt -s nocaseglob
           if [ "$bare" = bare ]; then compgen -G "${cur}*.de" | sed 's/\.[Dd][Ee]$//'; else compgen -G "${cur}*.de"; fi
           compgen -d -- "$cur")
  compopt -o filenames 2>/dev/null
}

# Adds the history file DEHIST.SYS (in any letter case) where its name begins with `$1`.
_bramble_add_history() {
  local name
  while IFS= read -r name; do
    [ -n "$name" ] && COMPREPLY+=("$name")
  done < <(shopt -s nocaseglob; compgen -G "${1}*.sys" | grep -i '\(^\|/\)dehist\.sys$')
}

# Format names are given without their extension; a name that does not begin with / is one
# under DEFMTDIR when it is set, and so are the directories offered on the way to it.
_bramble_add_formats() {
  local cur=$1 dir="" name
  if [ -n "${DEFMTDIR:-}" ] && [[ $cur != /* ]]; then
    dir=${DEFMTDIR%/}/
  fi
  while IFS= read -r name; do
    [ -n "$name" ] && COMPREPLY+=("${name#"$dir"}")
  done < <(shopt -s nocaseglob
           compgen -G "${dir}${cur}*.fmt" | sed 's/\.[Ff][Mm][Tt]$//'
           compgen -d -S / -- "${dir}${cur}")
  compopt -o nospace 2>/dev/null
}

_bramble() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "$_bramble_words --help --version" -- "${cur^^}"))
    return
  fi
  local word=${COMP_WORDS[1]^^} position=$COMP_CWORD
  if [ "$position" -eq 2 ] && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--help" -- "$cur"))
    return
  fi
  case "$word:$position" in
    PURGE:2 | SELECT:2 | CHGLEN:2 | INSERT:2 | REMOVE:2 | MENUSPC:2)
      _bramble_add_data_files "$cur" ;;
    PROCESS:3 | DELETE:2)
      _bramble_add_data_files "$cur" bare ;;
    EXPORT:2)
      _bramble_add_data_files "$cur"
      _bramble_add_history "$cur" ;;
    CONVERT:2)
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null ;;
    LISTFMT:2 | MERGE:2 | MERGE:3)
      _bramble_add_formats "$cur" ;;
    STATUS:2 | CONVFMT:2 | LISTOS:2 | SHOWOS:2 | PURGOS:2)
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null ;;
    STATUS:3)
      COMPREPLY=($(compgen -W "PRINT" -- "${cur^^}")) ;;
    EXPORT:3)
      COMPREPLY=($(compgen -W "CSV JSON" -- "${cur^^}")) ;;
    EXPORT:4)
      COMPREPLY=($(compgen -W "T R TR" -- "${cur^^}")) ;;
  esac
}

_setdir() {
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -d -- "${COMP_WORDS[1]}"))
    compopt -o filenames 2>/dev/null
  fi
}

complete -F _bramble bramble
complete -F _setdir setdir
