# setdir for interactive shells and batch scripts (bash, zsh, dash).
# Source this file:  . /usr/share/bramble/setdir.sh  (/usr/local/share/... after make install)
# Then `setdir 'D:\DATA\JOBS'` (quoted, so that the shell keeps the backslashes) selects drive
# D: and changes to \DATA\JOBS in this shell, as the program did on DOS. The drive letters come
# from DEDRIVE_<letter> (C: is / unless set).
setdir() {
  _setdir_target=$(SETDIR_PRINT=1 command setdir "$@") || return $?
  if [ -n "$_setdir_target" ]; then
    cd -- "$_setdir_target" || return 255
  fi
  unset _setdir_target
}
