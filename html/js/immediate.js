// Runs first in every document: script errors of the page reach the program's log.
(function () {
  if (!window.Quelto || window.__queltoImmediate) { return; }
  window.__queltoImmediate = true;
  window.onerror = function (message, source, line) {
    try { window.Quelto.log('page error: ' + message + ' (' + source + ':' + line + ')'); } catch (e) { /* no log */ }
    return false;
  };
})();
