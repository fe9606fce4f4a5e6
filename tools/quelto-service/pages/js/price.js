// The price offer of the bidder's page: the item table, the .xlsx template written from it
// and the filled workbook read back into it.
(function () {
  var P = window.QueltoPages;
  var T = P.T;
  var rows = [];
  var tender = null;
  var owner = '';

  function number(value) {
    var parsed = parseFloat(String(value === undefined || value === null ? '' : value).replace(',', '.'));
    return isNaN(parsed) ? 0 : parsed;
  }

  function lineTotal(item) {
    var base = number(item.volume1) * number(item.price);
    return base + base * number(item.tax) / 100;
  }

  function total() {
    return rows.reduce(function (sum, item) { return sum + lineTotal(item); }, 0);
  }

  function input(item, key, index, kind) {
    var field = document.createElement('input');
    field.type = kind || 'text';
    field.id = 'item-' + index + '-' + key;
    field.value = item[key] === undefined ? '' : item[key];
    field.oninput = function () { item[key] = field.value; showTotals(); };
    return field;
  }

  function showTotals() {
    rows.forEach(function (item, index) {
      var cell = P.$('item-' + index + '-total');
      if (cell) { cell.textContent = P.rupiah(lineTotal(item)); }
    });
    P.$('price-total').textContent = P.rupiah(total());
  }

  function render() {
    var body = P.$('items');
    P.clear(body);
    rows.forEach(function (item, index) {
      var row = document.createElement('tr');
      [['name', 'text'], ['unit1', 'text'], ['volume1', 'number'], ['price', 'number'], ['tax', 'number']]
        .forEach(function (column) {
          var cell = document.createElement('td');
          cell.appendChild(input(item, column[0], index, column[1]));
          row.appendChild(cell);
        });
      var totalCell = P.element('td', '', 'number');
      totalCell.id = 'item-' + index + '-total';
      row.appendChild(totalCell);
      var remove = document.createElement('td');
      remove.appendChild(P.button(T.removeItem, function () { rows.splice(index, 1); render(); }, 'secondary small'));
      row.appendChild(remove);
      body.appendChild(row);
    });
    showTotals();
  }

  function meta() {
    return { lelangName: tender.name, lelangId: tender.id, druvoName: tender.unit || T.defaultUnit, userId: owner };
  }

  // One row as the workbook writer takes it: column letter -> {type, value}.
  function sheetRow(item) {
    return {
      A: { type: 'Text', value: item.name || '' },
      B: { type: 'Text', value: item.unit1 || '' },
      C: { type: 'Decimal', value: number(item.volume1) },
      D: { type: 'Decimal', value: number(item.price) },
      E: { type: 'Decimal', value: number(item.tax) },
      F: { type: 'TaxAmount', value: '' },
      G: { type: 'PriceTotal', value: '' },
      H: { type: 'Text', value: item.remark || '' }
    };
  }

  function downloadTemplate() {
    P.say('price-message', T.templateChoose, 'busy');
    var opened = window.Quelto.generateXlsx(meta(), rows.map(sheetRow), false, false);
    // False also when the workbook was saved but no program could show it.
    P.say('price-message', opened ? T.templateOpened : T.templateNotOpened, opened ? 'ok' : 'busy');
  }

  function readWorkbook() {
    P.say('price-message', T.workbookChoose, 'busy');
    var answer = window.Quelto.parseXlsx(meta(), [{ name: '', unit1: '', volume1: '', price: '', tax: '', remark: '' }], false);
    if (!answer || (!answer.error && !answer.detail)) { P.say('price-message', T.workbookCancelled, ''); return; }
    if (answer.error) { P.say('price-message', P.fill(T.workbookRefused, answer.error.trim()), 'error'); return; }
    rows = answer.detail.map(function (item) {
      return { name: item.name, unit1: item.unit1, volume1: item.volume1, price: item.price, tax: item.tax,
               remark: item.remark };
    });
    render();
    P.say('price-message', P.fill(T.workbookRead, rows.length, P.rupiah(total())), 'ok');
  }

  window.QueltoPrice = {
    start: function (chosenTender, bidder) {
      tender = chosenTender;
      owner = bidder;
      rows = [{ name: T.sampleItem, unit1: T.sampleUnit, volume1: '1', price: '', tax: '11', remark: '' }];
      render();
      P.$('add-item').onclick = function () {
        rows.push({ name: '', unit1: '', volume1: '1', price: '', tax: '11', remark: '' });
        render();
      };
      P.$('template-button').onclick = downloadTemplate;
      P.$('read-workbook-button').onclick = readWorkbook;
    },
    total: total,
    // What the price envelope carries besides its documents; the committee's ranking reads
    // "summary"."total".
    data: function () {
      return { items: rows.map(function (item) {
        return { name: item.name, unit1: item.unit1, volume1: number(item.volume1), price: number(item.price),
                 tax: number(item.tax), priceTotal: lineTotal(item), remark: item.remark || '' };
      }), total: total(), period: P.$('period').value };
    },
    complete: function () {
      return rows.length > 0 && rows.every(function (item) { return item.name && number(item.price) > 0; });
    },
    setRows: function (items) { rows = items; render(); }
  };
})();
