// The dialog plugin's start-up script: alert becomes a native message box
// that does not hold the page up; confirm goes to the confirm command.
(() => {
  'use strict';
  const ipc = window.__kelvadraIpc;
  if (!ipc) return;
  window.alert = function alert(message) {
    ipc.invoke('dialog.message', { message: arguments.length ? String(message) : '' }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return ipc.invoke('dialog.confirm', { message: arguments.length ? String(message) : '' });
  };
})();
