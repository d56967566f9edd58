/** @jsxRuntime automatic */
// Prints, as one static style sheet, the widget set's generated CSS for every widget the page
// uses, in both themes. The page links it, and at run time the widget set finds each style
// already present (the sheet carries its cache-path map) and injects nothing for it. A widget
// missing here still works: its style is generated when it first renders.
// Run by the page build (vite.config.ts): `NODE_ENV=production node --import tsx scripts/antd-styles.tsx out.css`.
import { Alert, App, Button, Checkbox, ConfigProvider, Drawer, Dropdown, Empty, Form, Image, Input, InputNumber, message, Modal, notification, Pagination, Popconfirm, Segmented, Slider, Spin, Switch, Tag, Tooltip } from 'antd';
import { writeFileSync } from 'node:fs';

import { buildUiTheme } from '../ui/app/theme/uiTheme';
import { renderWithWidgetStyles } from './lib/widget-styles';

// Each widget registers its whole style (every variant) once it renders, so one instance each.
function Widgets() {
  return (
    <App>
      <Button>a</Button>
      <Button type="primary" block loading>
        a
      </Button>
      <Form layout="vertical">
        <Form.Item label="a" name="a" rules={[{ required: true }]} help="a" validateStatus="error">
          <Input />
        </Form.Item>
        <Form.Item label="b" name="b">
          <Input.Password />
        </Form.Item>
      </Form>
      <Alert type="error" message="a" showIcon />
      <InputNumber />
      <Input.TextArea />
      <Slider />
      <Checkbox checked>a</Checkbox>
      <Switch checked size="small" />
      <Segmented options={['a', 'b']} />
      <Segmented block size="small" options={['a', 'b']} />
      <Slider min={5} max={500} value={100} />
      <Tag>a</Tag>
      <Tag.CheckableTag checked>a</Tag.CheckableTag>
      <Popconfirm open title="a">
        <span>a</span>
      </Popconfirm>
      <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} />
      <Spin />
      <Pagination total={20} showSizeChanger={false} />
      <Dropdown open menu={{ items: [{ key: 'a', label: 'a' }] }}>
        <span>a</span>
      </Dropdown>
      <Image src="data:," />
      <Tooltip title="a" open>
        <span>a</span>
      </Tooltip>
      <Tooltip._InternalPanelDoNotUseOrYouWillBeFired title="a" />
      <Drawer open title="a">
        a
      </Drawer>
      <Modal open title="a">
        a
      </Modal>
      <Modal._InternalPanelDoNotUseOrYouWillBeFired title="a" type="confirm" />
      <message._InternalPanelDoNotUseOrYouWillBeFired content="a" type="error" />
      <notification._InternalPanelDoNotUseOrYouWillBeFired message="a" type="warning" />
    </App>
  );
}

// Only the widget styles: the theme's variables are small and are set at run time.
const { css } = renderWithWidgetStyles(
  [
    <>
      {[true, false].map((dark) => (
        <ConfigProvider key={String(dark)} theme={buildUiTheme(dark)}>
          <Widgets />
        </ConfigProvider>
      ))}
    </>,
  ],
  ['style'],
);
writeFileSync(process.argv[2] ?? '/dev/stdout', css);
