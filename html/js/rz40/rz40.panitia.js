// Role script of a tender committee's service page.
(function () {
  if (window.RZ40 && window.RZ40.announce) { window.RZ40.announce('panitia', 'Quelto: panitia'); }
})();
