// Shared part of the role scripts of the service pages.
(function () {
  window.RZ40 = window.RZ40 || {};
  window.RZ40.announce = function (role, text) {
    var banner = document.getElementById('quelto-role');
    if (!banner) {
      banner = document.createElement('div');
      banner.id = 'quelto-role';
      banner.setAttribute('style', 'position:fixed;bottom:0;right:0;padding:4px 10px;background:#24507a;color:#fff;font:12px sans-serif;z-index:99999');
      document.body.appendChild(banner);
    }
    banner.setAttribute('data-role', role);
    banner.textContent = text;
    if (window.Quelto) { window.Quelto.log('rz40: role ' + role); }
  };
})();
