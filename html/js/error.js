// The error page: its texts in the program's language; Indonesian outside Quelto.
(function () {
  var tables = window.QueltoPageTexts || {};
  var T = (window.QueltoLib ? QueltoLib.pickTexts(tables) : tables.id).error;
  var marked = document.querySelectorAll('[data-text]');
  for (var i = 0; i < marked.length; i++) { marked[i].textContent = T[marked[i].getAttribute('data-text')]; }
  document.title = T.title;
  document.documentElement.lang = window.QueltoLib ? QueltoLib.language() : 'id';
})();
